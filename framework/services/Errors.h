#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>

// The silent abort: ends the running operation and shows nothing.
class FRAMEWORK_EXPORT EAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// An error whose text is meant for the user (Portuguese, complete sentence).
class FRAMEWORK_EXPORT EUserError : public std::runtime_error
{
public:
    explicit EUserError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// A failure of the database or the connection to it (not of the user's input): a lost server, a failed fetch.
class FRAMEWORK_EXPORT EDatabaseError : public EUserError
{
public:
    using EUserError::EUserError;
};

namespace Dispatch {
// Runs a handler at the boundary between Qt's event loop and our code: EAbort is swallowed,
// any other exception is shown once by the error display. Returns false when the handler threw.
FRAMEWORK_EXPORT bool guard(const std::function<void()>& handler) noexcept;

// The text the error display shows for an exception in flight (call inside a catch block).
FRAMEWORK_EXPORT QString describeCurrentException();

// Shows the current exception (unless it is an EAbort); call inside a catch block.
FRAMEWORK_EXPORT void showCurrentException() noexcept;
} // namespace Dispatch
