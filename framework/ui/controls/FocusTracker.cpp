#include "FocusTracker.h"
#include "ui/controls/TControl.h"
#include "ui/controls/TForm.h"
#include "ui/dialogs/Dispatch.h"

#include <QApplication>
#include <QPointer>

void FocusTracker::install()
{
    static FocusTracker* tracker = nullptr;
    if (!tracker && qApp)
        tracker = new FocusTracker;
}

FocusTracker::FocusTracker() : QObject(qApp)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusTracker::onFocusChanged);
}

void FocusTracker::onFocusChanged(QWidget* old, QWidget* now)
{
    // Focus moves made while an exit runs (its messages, its own focus changes, the move back)
    // belong to that exit: they raise no exits of their own, so bad neighbours never bounce.
    if (m_inExit)
        return;
    if (!old && now && m_backTo) {
        // The window regains activation after the message of an aborted exit closed; with a window
        // manager that comes late and would put the focus on the control that was being entered.
        const QPointer<QWidget> back = m_backTo;
        m_backTo = nullptr;
        if (back != now && TForm::of(back) == TForm::of(now) && back->isEnabled() && back->isVisible()) {
            m_inExit = true;
            back->setFocus(Qt::OtherFocusReason);
            m_inExit = false;
        }
        return;
    }
    if (!old || !now) {
        m_throughFrame = nullptr;
        return; // or the window lost or regained activation
    }
    m_backTo = nullptr;
    // Tab wrapping round an MDI child passes the focus through the child's frame on its way to the
    // first control: the move is one move, from the control left to the control entered.
    if (TForm* form = TForm::of(old); form && now == form->parentWidget()) {
        m_throughFrame = old;
        return;
    }
    if (m_throughFrame) {
        TForm* form = TForm::of(m_throughFrame);
        if (form && old == form->parentWidget())
            old = m_throughFrame;
        m_throughFrame = nullptr;
    }
    TWinControl* left = TWinControl::owning(old);
    if (!left || !left->OnExit || left == TWinControl::owning(now))
        return;
    TForm* form = TForm::of(old);
    if (!form || form != TForm::of(now) || form->isClosing())
        return;

    const QPointer<QWidget> leftWidget = left->widget();
    m_inExit = true;
    const bool passed = Dispatch::guard([&] { left->OnExit(leftWidget); });
    if (!passed && leftWidget) {
        if (!left->Focused())
            left->SetFocus();
        m_backTo = QApplication::focusWidget() ? QApplication::focusWidget() : leftWidget.data();
    }
    m_inExit = false;
}
