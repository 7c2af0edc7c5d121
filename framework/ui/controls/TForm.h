#pragma once
#include "FrameworkExport.h"

#include <QWidget>

class QMdiSubWindow;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A window with the create, activate and close steps: create once (run by TApplication::CreateForm),
// activate each time it becomes the active window, close with an action that says what becomes of it.
class FRAMEWORK_EXPORT TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // The form a widget belongs to, not crossing into popups or dialogs.
    static TForm* of(QWidget* widget);

    virtual void FormCreate(QObject* sender);
    virtual void FormActivate(QObject* sender);
    virtual void FormClose(QObject* sender, TCloseAction& action);

    // Shows the form and brings it to the front; setNormal() restores it from minimised or maximised.
    void Show();
    void setNormal();
    bool isMinimized_() const;
    // Repaints now.
    void Refresh();
    // The MDI child frame around the form, when it lives in an MDI area.
    QMdiSubWindow* subWindow() const;
    bool isClosing() const { return m_closing; }

    QString helpFile() const { return m_helpFile; }
    int helpContext() const { return m_helpContext; }
    void setHelp(const QString& file, int context);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TApplication;
    void attachSubWindow(QMdiSubWindow* sub);
    void raiseActivate();

    bool m_closing = false;
    bool m_active = false;
    QString m_helpFile;
    int m_helpContext = 0;
};
