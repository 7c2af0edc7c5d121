/*
 * Gives controls their shared behaviour: key code translation, system colours, focus tests and the
 * key-down event. A key press enters keyPress, which translates the Qt key, runs OnKeyDown under
 * the dispatch guard, and then passes on the same event, a rebuilt one or nothing. yieldToShortcut
 * acts earlier, at ShortcutOverride, where it settles whether a shortcut gets the key before the
 * control does.
 */
#include "TControl.h"
#include "ui/dialogs/Dispatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QShortcut>
#include <QWidget>

namespace VK {
namespace {
struct KeyPair
{
    int qt;
    int vk;
};
// Both directions search this table and take the first match, so row order matters where Qt keys
// share a code: Return (13) goes back to Key_Return, not Key_Enter, and Tab (9) to Key_Tab, not
// Key_Backtab.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, Back}, {Qt::Key_Tab, Tab},     {Qt::Key_Backtab, Tab},     {Qt::Key_Return, Return},
    {Qt::Key_Enter, Return},   {Qt::Key_Shift, Shift}, {Qt::Key_Control, Control}, {Qt::Key_Alt, Menu},
    {Qt::Key_Escape, Escape},  {Qt::Key_Space, Space}, {Qt::Key_PageUp, Prior},    {Qt::Key_PageDown, Next},
    {Qt::Key_End, End},        {Qt::Key_Home, Home},   {Qt::Key_Left, Left},       {Qt::Key_Up, Up},
    {Qt::Key_Right, Right},    {Qt::Key_Down, Down},   {Qt::Key_Insert, Insert},   {Qt::Key_Delete, Delete},
};
} // namespace

int fromQtKey(int qtKey)
{
    // Function keys run consecutively on both sides: F9 lies 8 past F1, so 112 + 8 gives 120.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return F1 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // letters and digits share their codes
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    return 0;
}

int toQtKey(int vk)
{
    if (vk >= F1 && vk < F1 + 24)
        return Qt::Key_F1 + (vk - F1);
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    for (const KeyPair& k : kKeys)
        if (k.vk == vk)
            return k.qt;
    return 0;
}
} // namespace VK

QColor toQColor(TColor color)
{
    switch (color) {
    case TColor::clWindow:
        return QApplication::palette().color(QPalette::Base);
    case TColor::clBtnFace:
        return QApplication::palette().color(QPalette::Button);
    case TColor::clInfoBk:
        return QColor(0xff, 0xff, 0xe1);
    case TColor::clWindowText:
        return QApplication::palette().color(QPalette::WindowText);
    case TColor::clBlue:
        return QColor(0, 0, 0xff);
    }
    return {};
}

bool TWinControl::Focused() const
{
    QWidget* focus = QApplication::focusWidget();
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
    // Disabled boxes here show data (a name, a week day) and stay out of the focus chain only: their
    // text is painted in the window-text colour, readable on the button face, not greyed out.
    p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::WindowText));
    m_self->setPalette(p);
}

int TWinControl::raiseKeyDown(int vk, TShiftState shift)
{
    // The handler takes vk by reference, so whatever it leaves there is what gets returned below;
    // setting it to 0 swallows the key.
    if (OnKeyDown && !Dispatch::guard([&] { OnKeyDown(m_self, vk, shift); }))
        return 0; // an aborted key-down ends the key's processing
    return vk;
}

TWinControl* TWinControl::owning(QWidget* widget)
{
    // The window itself is still tested, but the walk ends there, so a widget inside a popup is
    // not traced to the control that is the popup's parent.
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* control = dynamic_cast<TWinControl*>(w))
            return control;
    return nullptr;
}

namespace Controls {
namespace {
// The text a changed key types: letters and digits only, the case following Shift.
QString typedText(int vk, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar(modifiers & Qt::ShiftModifier ? vk : vk - 'A' + 'a'));
    // A shifted digit gives no text, because its symbol depends on the keyboard layout.
    if ((vk >= '0' && vk <= '9' && !(modifiers & Qt::ShiftModifier)) || vk == VK::Space)
        return QString(QChar(vk));
    return {};
}
} // namespace

void keyPress(TWinControl* control, QKeyEvent* event, const std::function<void(QKeyEvent*)>& process)
{
    const int vk = VK::fromQtKey(event->key());
    // With no handler, or for a key without a code, the original event goes through untouched and
    // keeps the text the keyboard gave it.
    if (!control->OnKeyDown || vk == 0) {
        process(event);
        return;
    }
    const Qt::KeyboardModifiers m = event->modifiers();
    const int key = control->raiseKeyDown(
        vk, {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)});
    if (key == vk) {
        process(event);
        return;
    }
    // A new code that has no Qt key is treated like a swallowed one.
    const int qtKey = key == 0 ? 0 : VK::toQtKey(key);
    if (qtKey == 0) {
        event->accept(); // swallowed
        return;
    }
    QKeyEvent changed(event->type(), qtKey, m, typedText(key, m), event->isAutoRepeat());
    process(&changed);
    // process() worked on the copy, so its verdict is carried back: Qt reads the original event to
    // decide whether the key goes on to the parent widget.
    event->setAccepted(changed.isAccepted());
}
namespace {
bool isShortcutKey(QWidget* control, const QKeyEvent* event)
{
    // Typing (letters, digits, Shift, the editing keys) is never a window's command: only keys with
    // Ctrl, Alt or Meta, and function keys, are looked up among the shortcuts.
    const bool commandLike = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
                             (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35);
    if (!commandLike)
        return false;
    const QKeySequence keys(event->keyCombination());
    for (const QShortcut* s : control->window()->findChildren<QShortcut*>()) {
        if (!s->isEnabled() || !s->keys().contains(keys))
            continue;
        const auto* owner = qobject_cast<const QWidget*>(s->parent());
        if (!owner)
            continue;
        switch (s->context()) {
        case Qt::WidgetShortcut:
            if (owner == control)
                return true;
            break;
        case Qt::WidgetWithChildrenShortcut:
            if (owner == control || owner->isAncestorOf(control))
                return true;
            break;
        case Qt::WindowShortcut:
            if (owner->window() == control->window())
                return true;
            break;
        case Qt::ApplicationShortcut:
            return true;
        }
    }
    return false;
}
} // namespace

bool yieldToShortcut(QWidget* control, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !isShortcutKey(control, static_cast<QKeyEvent*>(event)))
        return false;
    // Left unaccepted, the override lets Qt try the shortcut; returning true keeps the control's
    // own handler from accepting it.
    event->ignore();
    return true;
}
} // namespace Controls

namespace Dispatch {
void raise(const TNotifyEvent& handler, QObject* sender)
{
    if (handler)
        guard([&] { handler(sender); });
}
} // namespace Dispatch
