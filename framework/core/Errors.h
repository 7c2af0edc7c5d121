#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <exception>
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

