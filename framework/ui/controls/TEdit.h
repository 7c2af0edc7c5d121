#pragma once
#include "FrameworkExport.h"
#include "ui/controls/TControl.h"

#include <QLineEdit>

// A one-line edit. OnChange runs before a text write returns, and only when the text really changes.
class FRAMEWORK_EXPORT TEdit : public QLineEdit, public TWinControl
{
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void setText_(const QString& value) { setText(value); }

    TNotifyEvent OnChange;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_lastText;
};

// An edit under an edit mask (the masked edit's syntax: '9' digit, 'N' letter or digit, ";_" blank).
class FRAMEWORK_EXPORT TMaskEdit : public TEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr) : TEdit(parent) {}

    QString EditMask() const { return inputMask(); }
    void setEditMask(const QString& mask);

protected:
    // An empty masked edit is typed from its first position, wherever it was clicked.
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
