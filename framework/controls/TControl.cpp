/*
 * Gives Qt widgets a control layer of their own: key codes and colours are translated to and from
 * Qt, and TWinControl wraps focus, colour and key events around the widget in m_self. Handlers run
 * inside Dispatch::guard, and events without a handler are skipped.
 */
#include "TControl.h"
#include "services/Errors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace VK {
int fromQtKey(int qtKey)
{
    // The function keys are consecutive on both sides, so an offset is enough: Key_F5 is 4 past
    // Key_F1 and becomes F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Return;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Space: return Space;
    case Qt::Key_Up: return Up;
    case Qt::Key_Down: return Down;
    // Printable ASCII has the same value in both sets; a key without a counterpart becomes 0.
    default: return qtKey >= 0x20 && qtKey < 0x7f ? qtKey : 0;
    }
}

int toQtKey(int vk)
{
    if (vk >= F1 && vk < F1 + 24)
        return Qt::Key_F1 + (vk - F1);
    switch (vk) {
    case Return: return Qt::Key_Return;
    case Escape: return Qt::Key_Escape;
    case Space: return Qt::Key_Space;
    case Up: return Qt::Key_Up;
    case Down: return Qt::Key_Down;
    default: return vk;
    }
}
} // namespace VK

QColor toQColor(TColor color)
{
    switch (color) {
    case TColor::clWindow: return QApplication::palette().color(QPalette::Base);
    case TColor::clBtnFace: return QApplication::palette().color(QPalette::Button);
    case TColor::clInfoBk: return QColor(0xff, 0xff, 0xe1);
    case TColor::clWindowText: return QApplication::palette().color(QPalette::WindowText);
    case TColor::clBlue: return QColor(0, 0, 0xff);
    }
    return {};
}

bool TWinControl::Focused() const
{
    QWidget* focus = QApplication::focusWidget();
    // Focus on a child widget counts as focus on the control.
    return focus && (focus == m_self || m_self->isAncestorOf(focus));
}

void TWinControl::SetFocus()
{
    m_self->setFocus(Qt::OtherFocusReason);
}

void TWinControl::setColor(TColor color)
{
    m_color = color;
    QPalette p = m_self->palette();
    p.setColor(QPalette::Base, toQColor(color));
    m_self->setPalette(p);
}

int TWinControl::raiseKeyDown(int vk, TShiftState shift)
{
    if (OnKeyDown)
        Dispatch::guard([&] { OnKeyDown(m_self, vk, shift); });
    // The handler runs before this return, so a change it makes to vk reaches the caller.
    return vk;
}

TWinControl* TWinControl::owning(QWidget* widget)
{
    // The walk tests the window itself and then stops, so it does not continue into the window's
    // parent.
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* control = dynamic_cast<TWinControl*>(w))
            return control;
    return nullptr;
}

namespace Dispatch {
void raise(const TNotifyEvent& handler, QObject* sender)
{
    if (handler)
        guard([&] { handler(sender); });
}
} // namespace Dispatch
