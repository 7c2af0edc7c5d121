#pragma once
#include "FrameworkExport.h"
#include "core/Consiste.h"
#include "core/Errors.h"

#include <QString>
#include <functional>

// The error boundary and the error display: both show through the dialog service, so they live
// with the dialogs, above the floors that only throw.
namespace Dispatch {
// The text the error display shows for an exception in flight (call inside a catch block).
FRAMEWORK_EXPORT QString describeCurrentException();

// Every handler is entered from Qt's event loop through here: an EAbort ends it silently, any other
// exception is shown once by the error display. False when the handler threw.
FRAMEWORK_EXPORT bool guard(const std::function<void()>& handler) noexcept;

// Shows the current exception (unless it is an EAbort); call inside a catch block.
FRAMEWORK_EXPORT void showCurrentException() noexcept;
} // namespace Dispatch
