/*
 * Keeps the value as the line edit's text and parses it on demand; no number is stored. Typing,
 * stepping, setValue() and setText_() meet in the textChanged handler, which compares with
 * m_lastText, repaints and raises OnChange. Stepping and setValue() clamp to the limits, while
 * setText_() does not, and changing a limit does not rewrite the text.
 */
#include "TSpinEdit.h"
#include "ui/controls/TEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent), TWinControl(this)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    lineEdit()->setText(QStringLiteral("0"));
    // Recorded before the connection is made, so the initial "0" raises no OnChange.
    m_lastText = lineEdit()->text();
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& value) {
        if (value == m_lastText)
            return;
        // Stored before OnChange runs, since a handler that sets the text re-enters here.
        m_lastText = value;
        update(); // the arrows' enabled state follows the value
        Dispatch::raise(OnChange, this);
    });
}

void TSpinEdit::setMinValue(int value)
{
    m_min = value;
    update();
}

void TSpinEdit::setMaxValue(int value)
{
    m_max = value;
    update();
}

int TSpinEdit::MaxLength() const
{
    return lineEdit()->maxLength();
}

void TSpinEdit::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length > 0 ? length : 32767);
}

void TSpinEdit::setEditorEnabled(bool enabled)
{
    m_editorEnabled = enabled;
    lineEdit()->setReadOnly(!enabled);
}

int TSpinEdit::Value() const
{
    bool ok = false;
    const int v = lineEdit()->text().trimmed().toInt(&ok);
    return ok ? v : m_min;
}

void TSpinEdit::setValue(int value)
{
    // std::clamp needs low <= high: with MinValue 5 and MaxValue 0 the upper bound becomes 5, and
    // every value ends as 5.
    lineEdit()->setText(QString::number(std::clamp(value, m_min, std::max(m_min, m_max))));
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TSpinEdit::setText_(const QString& value)
{
    lineEdit()->setText(value);
}

void TSpinEdit::stepBy(int steps)
{
    const int target = std::clamp(Value() + steps, m_min, std::max(m_min, m_max));
    // The text is compared as well as the number: stepBy(1) on "007" with MaxValue 7 stays at 7
    // but rewrites the text as "7".
    if (target != Value() || Text() != QString::number(target))
        setValue(target);
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    if (!isEnabled())
        return StepNone;
    StepEnabled e = StepNone;
    // With limits 0 and 10, a text of "50" can only step down, and one step clamps it to 10.
    if (Value() < m_max)
        e |= StepUpEnabled;
    if (Value() > m_min)
        e |= StepDownEnabled;
    return e;
}

QValidator::State TSpinEdit::validate(QString& input, int&) const
{
    for (const QChar c : input)
        if (!c.isDigit())
            return QValidator::Invalid;
    if (m_typedWithinMax && !input.isEmpty() && input.toLongLong() > m_max)
        return QValidator::Invalid;
    return QValidator::Acceptable;
}

void TSpinEdit::fixup(QString&) const {}

// The window's command keys come before the editing keys of the spin's text.
bool TSpinEdit::event(QEvent* event)
{
    return Controls::yieldToShortcut(this, event) || QAbstractSpinBox::event(event);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    Controls::keyPress(this, event, [this](QKeyEvent* e) { QAbstractSpinBox::keyPressEvent(e); });
}
