/*
 * Connects Qt's line edit to the framework's events: text changes reach OnChange, and key presses
 * pass OnKeyDown first. The masked edit also moves the cursor to the start when it is focused or
 * clicked while blank.
 */
#include "TEdit.h"
#include "core/Consiste.h"

#include <QKeyEvent>

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), TWinControl(this)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (value == m_lastText)
            return;
        // Stored before the event, so a handler that writes the text again is compared with the
        // new value.
        m_lastText = value;
        Dispatch::raise(OnChange, this);
    });
}

// The window's command keys come before the line edit's own ones.
bool TEdit::event(QEvent* event)
{
    return Controls::yieldToShortcut(this, event) || QLineEdit::event(event);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    Controls::keyPress(this, event, [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); });
}

void TMaskEdit::focusInEvent(QFocusEvent* event)
{
    TEdit::focusInEvent(event);
    if (!inputMask().isEmpty() && Consiste::EmptyString(text()))
        setCursorPosition(0);
}

void TMaskEdit::mousePressEvent(QMouseEvent* event)
{
    TEdit::mousePressEvent(event);
    if (!inputMask().isEmpty() && Consiste::EmptyString(text()))
        setCursorPosition(0);
}

void TMaskEdit::setEditMask(const QString& mask)
{
    setInputMask(mask);
}
