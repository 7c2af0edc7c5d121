#pragma once
#include "FrameworkExport.h"
#include "ui/reports/RuleCheck.h"

#include <functional>

class TMessages;

// Shows what a filter rule found wrong, the one way for every rule of a window: the message once, the
// focus on the failure's control, then the silent abort.
class FRAMEWORK_EXPORT RulePresenter
{
public:
    explicit RulePresenter(const TMessages* catalogue) : m_catalogue(catalogue) {}

    // Nothing when the check passed.
    void enforce(const RuleCheck& check) const;
    QString message(const RuleFailure& failure) const;

    // Runs a rule's steps; whatever fails one (a check shown, the database), the focus goes to the
    // rule's control and the failure goes on.
    static void focusOnFailure(TWinControl* control, const std::function<void()>& steps);

private:
    const TMessages* m_catalogue;
};
