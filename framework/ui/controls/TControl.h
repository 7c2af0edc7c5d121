#pragma once
#include "FrameworkExport.h"

#include <QColor>
#include <QString>
#include <functional>

class QObject;
class QWidget;

// Handler types. A handler takes the control that raised the event.
using TNotifyEvent = std::function<void(QObject* sender)>;

struct TShiftState
{
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};
using TKeyEvent = std::function<void(QObject* sender, int& key, TShiftState shift)>;

// Virtual key codes handlers compare against.
namespace VK {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27, Space = 32,
              Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
              Insert = 45, Delete = 46, F1 = 112, F9 = 120;
// 0 for a key without a code of its own (symbols that depend on the keyboard layout).
FRAMEWORK_EXPORT int fromQtKey(int qtKey);
FRAMEWORK_EXPORT int toQtKey(int vk);
} // namespace VK

// System colours the screens use.
enum class TColor { clWindow, clBtnFace, clInfoBk, clWindowText, clBlue };
FRAMEWORK_EXPORT QColor toQColor(TColor color);

// What every focusable framework control offers on top of its Qt widget: focus tests, focus moves,
// the exit and key-down events, and its background colour. The focus rules live in FocusTracker.
class FRAMEWORK_EXPORT TWinControl
{
public:
    explicit TWinControl(QWidget* self) : m_self(self) {}
    virtual ~TWinControl() = default;
    TWinControl(const TWinControl&) = delete;
    TWinControl& operator=(const TWinControl&) = delete;

    QWidget* widget() const { return m_self; }
    // True when the keyboard focus is on this control or on a part of it.
    bool Focused() const;
    void SetFocus();

    TColor Color() const { return m_color; }
    void setColor(TColor color);

    // Raised when the focus moves from this control to another control of the same window.
    TNotifyEvent OnExit;
    TNotifyEvent OnEnter;
    TKeyEvent OnKeyDown;

    // Runs OnKeyDown through the dispatch guard; returns the key as the handler left it, 0 when the
    // handler swallowed it or aborted.
    int raiseKeyDown(int vk, TShiftState shift);

    // The framework control a widget belongs to (itself or its nearest framework ancestor).
    static TWinControl* owning(QWidget* widget);

private:
    QWidget* m_self;
    TColor m_color = TColor::clWindow;
};

class QEvent;
class QKeyEvent;
namespace Controls {
// Key presses of a framework control: OnKeyDown first; then process() gets the key as the handler
// left it (the event itself, or the changed key), and nothing when the handler swallowed it.
FRAMEWORK_EXPORT void keyPress(TWinControl* control, QKeyEvent* event,
                               const std::function<void(QKeyEvent*)>& process);
// A control's ShortcutOverride: true (the event left unaccepted) when the key is a shortcut that
// applies where the control is, a command key of its window, so that the shortcut runs instead of an
// editing key of the same keys (on X11 a line edit takes Ctrl+E as end of line).
FRAMEWORK_EXPORT bool yieldToShortcut(QWidget* control, QEvent* event);
} // namespace Controls

namespace Dispatch {
// Runs a notify handler, if set, through the dispatch guard.
FRAMEWORK_EXPORT void raise(const TNotifyEvent& handler, QObject* sender);
} // namespace Dispatch
