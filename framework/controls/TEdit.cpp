/*
 * Line edits that raise OnChange when the text differs from the last one reported, and pass keys
 * through Controls::keyPress with Qt's own handling as the callback.
 */
#include "TEdit.h"

#include <QKeyEvent>

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), TWinControl(this)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (value == m_lastText)
            return;
        // Stored before the handler runs, so a handler that sets the text again is compared with
        // the current value.
        m_lastText = value;
        Dispatch::raise(OnChange, this);
    });
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    Controls::keyPress(this, event, [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); });
}

void TMaskEdit::setEditMask(const QString& mask)
{
    setInputMask(mask);
}
