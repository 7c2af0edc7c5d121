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

// An error meant for the user: a Portuguese sentence, and the system's own text kept apart as a value (a
// driver's, usually English: QSqlError's driverText), which the user reads on request and can copy.
class FRAMEWORK_EXPORT EUserError : public std::runtime_error
{
public:
    explicit EUserError(const QString& sentence, const QString& detail = QString());
    QString sentence() const { return m_sentence; }
    QString detail() const { return m_detail; }
    // Both in one text, for a log or a console line: ErrorDetail::join.
    QString text() const;

private:
    QString m_sentence;
    QString m_detail;
};

// A failure of the database or the connection to it (not of the user's input): a lost server, a failed fetch.
class FRAMEWORK_EXPORT EDatabaseError : public EUserError
{
public:
    using EUserError::EUserError;
};

namespace ErrorDetail {
// "sentence\n\nDetalhe: detail" (the sentence alone when the detail is empty), for where only one text goes.
FRAMEWORK_EXPORT QString join(const QString& sentence, const QString& detail);
} // namespace ErrorDetail
