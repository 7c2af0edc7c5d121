#pragma once
#include "HostSettings.h"

#include <QMainWindow>
#include <memory>

class HelpViewer;
class PackageLoader;
class QComboBox;
class QLineEdit;
class QMdiArea;
class QMenu;

// The host's main window: the MDI area the screens open in, the menu of screens, a screen-code box and
// the branch the user works in.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(HostSettings settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* mdiArea() const { return m_area; }
    PackageLoader& packages() { return *m_packages; }

    // Opens a screen by code; an unknown code or a failing package is told to the user.
    bool openScreen(const QString& code);
    // Why the start went on without a database (which settings to set, how to try the demo): said
    // again when a screen is asked for, which cannot open without one.
    void setDatabaseProblem(const QString& sentence, const QString& detail = QString())
    {
        m_databaseProblem = sentence;
        m_databaseProblemDetail = detail;
    }
    // Fills the branch choice from the branch table (when the database is open).
    void loadBranches();
    // The active screen's help (F1): the guide at the screen's section, or a message when it has none.
    void showHelp();
    // The guide at a section (its start for an empty anchor); null when the guide is not there.
    HelpViewer* openGuide(const QString& anchor = QString());
    QMenu* windowsMenu() const { return m_windows; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void chooseBranch(int index);
    void listWindows();

    HostSettings m_settings;
    QString m_databaseProblem;
    QString m_databaseProblemDetail; // the system's own text of it
    QMdiArea* m_area;
    std::unique_ptr<PackageLoader> m_packages;
    QLineEdit* m_screenCode;
    QComboBox* m_branch;
    QMenu* m_windows;
    QList<QAction*> m_windowEntries;
};
