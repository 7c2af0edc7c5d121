#pragma once
#include <QString>
#include <optional>

class TWinControl;

// What a filter rule found wrong, worked out without showing anything: the message (a key of the
// window's catalogue) and the control the user puts it right in. Shown by RulePresenter.
struct RuleFailure
{
    QString key;
    TWinControl* control = nullptr;
    // The message itself when it is not one of the window's (a code the list does not hold).
    QString text;
    // The focus moves before the message instead of after it: a radio button shows nothing typed
    // that the message would hide.
    bool focusFirst = false;
};

// Empty when the rule passes.
using RuleCheck = std::optional<RuleFailure>;
