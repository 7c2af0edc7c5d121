#pragma once
#include "FrameworkExport.h"
#include "ui/controls/TControl.h"

#include <QAbstractSpinBox>

// A whole-number spin edit over free text: the text may be empty or hold any digits (up to
// MaxLength); Value() reads the text as a number, a text that is none reading as MinValue. The
// arrows, the Up and Down keys and setValue() keep the value within MinValue..MaxValue.
class FRAMEWORK_EXPORT TSpinEdit : public QAbstractSpinBox, public TWinControl
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }
    void setMinValue(int value);
    void setMaxValue(int value);
    int MaxLength() const;
    void setMaxLength(int length);
    // False: the text cannot be typed, only stepped.
    bool EditorEnabled() const { return m_editorEnabled; }
    void setEditorEnabled(bool enabled);
    // True: what is typed stays within MaxValue, a digit that would pass it is refused, as in Qt's own
    // spin boxes (a week box instead takes any two digits and its window clamps them).
    void setTypedWithinMax(bool within) { m_typedWithinMax = within; }

    int Value() const;
    void setValue(int value);
    QString Text() const;
    void setText_(const QString& value);

    TNotifyEvent OnChange;

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_min = 0;
    int m_max = 0;
    bool m_editorEnabled = true;
    bool m_typedWithinMax = false;
    QString m_lastText;
};
