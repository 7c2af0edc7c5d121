/*
 * Turns a failed check into a message and an exception, leaving the focus where the user must act.
 */
#include "RulePresenter.h"
#include "core/TMessages.h"
#include "ui/controls/TControl.h"
#include "ui/dialogs/Dispatch.h"

void RulePresenter::enforce(const RuleCheck& check) const
{
    if (!check)
        return;
    if (check->focusFirst)
        check->control->SetFocus();
    focusOnFailure(check->control, [&] { Consiste::MensErro(message(*check), true); });
}

QString RulePresenter::message(const RuleFailure& failure) const
{
    return failure.text.isEmpty() ? m_catalogue->Msg(failure.key) : failure.text;
}

void RulePresenter::focusOnFailure(TWinControl* control, const std::function<void()>& steps)
{
    try {
        steps();
    } catch (...) {
        // Reached only when a step throws; the bare rethrow keeps the exception's own type for
        // handlers further up.
        control->SetFocus();
        throw;
    }
}
