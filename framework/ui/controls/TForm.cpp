/*
 * Runs the activate and close steps alike for a standalone window and for one inside an MDI frame.
 * Activation comes from changeEvent or from the frame's state signal, and both lead to
 * raiseActivate. Closing asks FormClose for an action, which then keeps, minimises, hides or
 * deletes the window.
 */
#include "TForm.h"
#include "ui/controls/FocusTracker.h"
#include "ui/controls/ScreenFit.h"
#include "ui/dialogs/Dispatch.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

TForm::TForm(QWidget* parent) : QWidget(parent)
{
    FocusTracker::install();
    ScreenFit::install();
}

TForm::~TForm() = default;

TForm* TForm::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* form = qobject_cast<TForm*>(w))
            return form;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

void TForm::FormCreate(QObject*) {}
void TForm::FormActivate(QObject*) {}

void TForm::FormClose(QObject*, TCloseAction&) {}

void TForm::setHelp(const QString& file, int context)
{
    m_helpFile = file;
    m_helpContext = context;
}

QMdiSubWindow* TForm::subWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TForm::attachSubWindow(QMdiSubWindow* sub)
{
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                // The signal also reports changes such as maximising, so only the step from
                // inactive to active counts.
                if (newState.testFlag(Qt::WindowActive) && !oldState.testFlag(Qt::WindowActive))
                    raiseActivate();
            });
}

void TForm::raiseActivate()
{
    Dispatch::guard([this] { FormActivate(this); });
}

void TForm::Show()
{
    if (QMdiSubWindow* sub = subWindow()) {
        sub->show();
        sub->raise();
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        show();
        raise();
        activateWindow();
    }
}

void TForm::setNormal()
{
    if (QMdiSubWindow* sub = subWindow())
        sub->showNormal();
    else
        showNormal();
}

bool TForm::isMinimized_() const
{
    const QMdiSubWindow* sub = subWindow();
    return sub ? sub->isMinimized() : isMinimized();
}

void TForm::Refresh()
{
    repaint();
}

void TForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A form in a frame gets its activation from attachSubWindow's signal; handling it here too
    // could raise FormActivate twice.
    if (event->type() != QEvent::ActivationChange || subWindow())
        return;
    const bool active = isActiveWindow();
    if (active && !m_active) {
        m_active = true;
        raiseActivate();
    }
    m_active = active;
}

void TForm::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    TCloseAction action = TCloseAction::caHide;
    // An abort in FormClose counts as caNone: the window stays open.
    if (!Dispatch::guard([&] { FormClose(this, action); }) || action == TCloseAction::caNone) {
        m_closing = false;
        event->ignore();
        return;
    }
    if (action == TCloseAction::caMinimize) {
        m_closing = false;
        event->ignore();
        subWindow() ? subWindow()->showMinimized() : showMinimized();
        return;
    }
    const bool free = action == TCloseAction::caFree;
    // The frame is the form's parent, so deleting the frame deletes the form with it.
    if (QMdiSubWindow* sub = subWindow())
        sub->setAttribute(Qt::WA_DeleteOnClose, free);
    else
        setAttribute(Qt::WA_DeleteOnClose, free);
    // A hidden form can be shown and closed again, so its flag is cleared; a freed one stays
    // marked as closing until it is deleted.
    if (!free)
        m_closing = false;
    event->accept();
}
