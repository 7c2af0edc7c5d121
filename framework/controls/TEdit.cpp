#include "TEdit.h"

#include <QKeyEvent>

namespace Controls {
bool keyDown(TWinControl* control, QKeyEvent* event)
{
    if (!control->OnKeyDown)
        return false;
    const Qt::KeyboardModifiers m = event->modifiers();
    const TShiftState shift{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                            m.testFlag(Qt::AltModifier)};
    return control->raiseKeyDown(VK::fromQtKey(event->key()), shift) == 0 && VK::fromQtKey(event->key()) != 0;
}
} // namespace Controls

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), TWinControl(this)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (value == m_lastText)
            return;
        m_lastText = value;
        Dispatch::raise(OnChange, this);
    });
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (!Controls::keyDown(this, event))
        QLineEdit::keyPressEvent(event);
}

void TMaskEdit::setEditMask(const QString& mask)
{
    setInputMask(mask);
}
