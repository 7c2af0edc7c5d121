#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

namespace {

class Fitter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            ScreenFit::fit(widget);
            // A window manager frames a top-level only once it is mapped: fitted again then, once.
            if (widget->isWindow() && !framed(widget))
                widget->setProperty(kFramePending, true);
        } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                   widget->property(kFramePending).toBool() && framed(widget)) {
            widget->setProperty(kFramePending, QVariant());
            ScreenFit::fit(widget);
        }
        return false;
    }

private:
    static constexpr const char* kFramePending = "supFramePending";
    static bool framed(const QWidget* window) { return window->frameGeometry().size() != window->size(); }
};

QRect boundsOf(const QWidget* window)
{
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(window))
        return sub->mdiArea() ? sub->mdiArea()->viewport()->rect() : QRect();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

namespace ScreenFit {

void install()
{
    static Fitter* fitter = nullptr;
    if (fitter || !qApp)
        return;
    fitter = new Fitter(qApp);
    qApp->installEventFilter(fitter);
}

QRect fitted(const QRect& frame, const QSize& minimum, const QRect& bounds)
{
    QRect r(frame.topLeft(), frame.size().boundedTo(bounds.size()).expandedTo(minimum));
    if (r.right() > bounds.right())
        r.moveRight(bounds.right());
    if (r.bottom() > bounds.bottom())
        r.moveBottom(bounds.bottom());
    if (r.left() < bounds.left())
        r.moveLeft(bounds.left());
    if (r.top() < bounds.top())
        r.moveTop(bounds.top());
    return r;
}

void fit(QWidget* window)
{
    const bool mdiChild = qobject_cast<QMdiSubWindow*>(window) != nullptr;
    // Menus, tool tips and combo lists place themselves; embedded widgets are not windows.
    if (!mdiChild && (!window->isWindow() || qobject_cast<QMenu*>(window) ||
                      window->windowType() == Qt::ToolTip || window->windowType() == Qt::Desktop))
        return;
    if (window->isMinimized() || window->isMaximized() || window->isFullScreen())
        return;
    const QRect bounds = boundsOf(window);
    if (bounds.isEmpty())
        return;
    const QRect frame = mdiChild ? window->geometry() : window->frameGeometry();
    // The frame's borders and title bar cannot shrink: the client area takes what the bounds lack.
    const QSize decoration = frame.size() - window->size();
    const QRect target = fitted(frame, window->minimumSize() + decoration, bounds);
    if (target == frame)
        return;
    if (target.size() != frame.size())
        window->resize(target.size() - decoration);
    window->move(target.topLeft());
}

QSize preferredOnScreen(const QWidget* widget, const QSize& preferred)
{
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? preferred.boundedTo(screen->availableGeometry().size() - frameAllowance(widget)) : preferred;
}

QSize frameAllowance(const QWidget* window)
{
    if (!window || !window->isWindow())
        return {};
    const QSize known = window->frameGeometry().size() - window->size();
    const QStyle* style = window->style();
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    // Side borders are thin, and a wider frame is fitted once it is known: only the title bar is kept free.
    const QSize estimate(0, style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window) + 2 * border);
    return known.expandedTo(estimate);
}

int titleWidth(const QWidget* window)
{
    // The title bar's font is the system's: the one Qt's own title bars use stands for it.
    constexpr int kIconAndButtons = 160;
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(window->windowTitle()) +
           kIconAndButtons;
}

} // namespace ScreenFit
