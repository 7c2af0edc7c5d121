/*
 * Follows the application's focus changes and runs the OnExit of the control being left when focus
 * moves to another control of the same open form. When the handler does not pass, focus is sent
 * back to the control that was left.
 */
#include "FocusTracker.h"
#include "TControl.h"
#include "TForm.h"
#include "services/Errors.h"

#include <QApplication>

// Can be called repeatedly: it creates one tracker at most, and none until the application object
// exists.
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
    if (!old || !now)
        return; // the window lost or regained activation
    TWinControl* left = TWinControl::owning(old);
    TWinControl* entered = TWinControl::owning(now);
    if (left == entered)
        return; // a move inside one control
    TForm* form = TForm::of(old);
    if (!form || form != TForm::of(now) || form->isClosing())
        return;

    if (entered && entered->widget() == m_returnTo) {
        m_returnTo.clear();
        m_enteredByAbortedMove.clear();
    }
    if (left && left->widget() == m_enteredByAbortedMove) {
        m_enteredByAbortedMove.clear();
        return;
    }
    // While an OnExit runs, focus changes it causes itself must not start another one.
    if (m_inExit || !left || !left->OnExit)
        return;

    m_inExit = true;
    const bool passed = Dispatch::guard([&] { left->OnExit(left->widget()); });
    m_inExit = false;
    if (passed || left->Focused())
        return;
    m_enteredByAbortedMove = entered ? entered->widget() : now;
    m_returnTo = left->widget();
    left->SetFocus();
}
