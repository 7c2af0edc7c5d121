#pragma once
#include "FrameworkExport.h"

#include <QRect>
#include <QSize>

class QWidget;

// Windows open inside what the user can see: a top-level inside the available geometry of its screen
// (without the task bars), an MDI child inside its area. Once installed, every window is fitted as it
// is shown, so that no caller has to remember it.
namespace ScreenFit {
FRAMEWORK_EXPORT void install();
// Fits a shown or about-to-be-shown window now: shrinks it (down to its minimum size) and moves it so
// that its frame lies inside the bounds.
FRAMEWORK_EXPORT void fit(QWidget* window);
// The frame rectangle a window of this frame geometry takes inside bounds.
FRAMEWORK_EXPORT QRect fitted(const QRect& frame, const QSize& minimum, const QRect& bounds);
// A top-level's size for a preferred one on the screen of widget: the preferred size, less where the
// screen (at its scale factor) is smaller.
// The frame is left room for: before a window manager frames a window its frame is not known yet.
FRAMEWORK_EXPORT QSize preferredOnScreen(const QWidget* widget, const QSize& preferred);
// The room a top-level's frame takes: its own once known, and at least the height of a title bar and
// borders the size of Qt's own (which stand for the window manager's).
FRAMEWORK_EXPORT QSize frameAllowance(const QWidget* window);
// The width a window needs for its title to show whole in its title bar, beside the bar's icon and buttons.
FRAMEWORK_EXPORT int titleWidth(const QWidget* window);
} // namespace ScreenFit
