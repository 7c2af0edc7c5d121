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


// A message with the system's own text (a driver's, usually English) kept apart: the sentence is what
// the user reads; the detail is shown on request and can be copied.
namespace ErrorDetail {
// "sentence\n\nDetalhe: detail" (the sentence alone when the detail is empty).
FRAMEWORK_EXPORT QString join(const QString& sentence, const QString& detail);
struct Parts
{
    QString sentence;
    QString detail;
};
// The parts of a joined text; a text without a detail is all sentence.
FRAMEWORK_EXPORT Parts split(const QString& text);
} // namespace ErrorDetail
