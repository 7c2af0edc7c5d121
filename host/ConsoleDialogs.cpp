/*
 * Answers the program's dialogs without a user: the overrides return at once with what the
 * constructor or the public fields supplied, and texts go through tell to standard error and Log.
 * Errors and notices also leave an exit status through fail, which the caller has to look at after
 * each step, since nothing here stops the run. The object installs itself on construction and puts
 * the former service back on destruction, so nested instances must end in reverse order.
 */
#include "ConsoleDialogs.h"
#include "Log.h"
#include "HostOptions.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "core/Errors.h"
#include "core/ListFormat.h"

#include <QPrinter>
#include <QSet>
#include <cstdio>
#include <exception>

namespace {
// The status of the error being shown: the database's failures are the system's, not the request's.
int statusOfCurrentError()
{
    // Outside a catch block there is no current exception and the status is Refused, so showError
    // has to be called while the error is still being handled. Rethrowing is how its type is
    // found; the catch-all keeps it from leaving this function.
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const EDatabaseError&) {
            return ExitStatus::Failure;
        } catch (...) {
        }
    }
    return ExitStatus::Refused;
}
} // namespace

ConsoleDialogs::ConsoleDialogs(QString output, QString title)
    : m_output(std::move(output)), m_title(std::move(title))
{
    m_previous = Dialogs::install(this);
}

ConsoleDialogs::~ConsoleDialogs()
{
    Dialogs::install(m_previous);
}

void ConsoleDialogs::tell(const QString& text)
{
    // Scrubbed once, ahead of both outputs, so neither gets the raw text.
    const QString shown = Log::scrub(text);
    std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
    Log::screenMessage(shown);
}

void ConsoleDialogs::fail(int exitStatus)
{
    // The first failure is kept: after a 3 from the database, a later notice's 1 changes nothing.
    if (status == 0)
        status = exitStatus;
}

void ConsoleDialogs::showError(const QString& text)
{
    fail(statusOfCurrentError());
    tell(subject.isEmpty() ? text : subject + QStringLiteral(" — ") + text);
}

void ConsoleDialogs::showInfo(const QString& text)
{
    fail(ExitStatus::Refused);
    tell(text);
}

void ConsoleDialogs::showWarning(const QString& text)
{
    tell(QStringLiteral("Aviso: ") + text);
}

bool ConsoleDialogs::confirm(const QString& text)
{
    tell(text + (confirmAnswer ? QStringLiteral("\n(respondido: sim)") : QStringLiteral(" (respondido: não)")));
    return confirmAnswer;
}

bool ConsoleDialogs::confirmAgain(const QString& text)
{
    tell(text + QStringLiteral(" (respondido: não)"));
    return false;
}

bool ConsoleDialogs::askText(const QString&, const QString&, QString& value)
{
    // Without a title the question counts as cancelled and value stays as the caller gave it.
    if (m_title.isEmpty())
        return false;
    value = m_title;
    return true;
}

// The codes asked for must be rows of the picker's own data: one that is not is named and the pick
// refused, never dropped. The list keeps the order of the rows, as the picker gives it.
bool ConsoleDialogs::pickList(TDataSource* source, const QString& keyField, const QString& caption,
                              QString& list)
{
    // With no codes queued the picker is cancelled and picksAnswered stays the same, which is how
    // the caller learns that nothing was picked.
    if (picks.empty() || !source || !source->DataSet)
        return false;
    const QStringList wanted = picks.front();
    picks.pop_front();
    // Counted before the codes are checked, so a pick refused below counts as answered too.
    ++picksAnswered;
    TADOIBQuery* query = source->DataSet;
    QStringList picked;
    QSet<QString> offered;
    for (query->First(); !query->Eof(); query->Next()) {
        // The row's code as the picker returns it; compared without a CHAR column's padding.
        const QString code = query->currentRecord().value(keyField).toString();
        // A CHAR code "01  " is offered as "01" and matches a request for 01, while picked keeps
        // "01  " with its blanks.
        QString bare = code;
        while (bare.endsWith(u' '))
            bare.chop(1);
        offered.insert(bare);
        if (wanted.contains(bare) && !picked.contains(code))
            picked << code;
    }
    QStringList unknown;
    for (const QString& code : wanted)
        if (!offered.contains(code))
            unknown << code;
    if (!unknown.isEmpty()) {
        fail(ExitStatus::WrongRequest);
        tell(QStringLiteral("A lista %1 de --pick %2 não tem o(s) código(s): %3.")
                 .arg(caption, pickButton, unknown.join(QStringLiteral(", "))));
        return false;
    }
    list = ListFormat::encode(picked);
    return true;
}

bool ConsoleDialogs::lookup(TDataSource*, const QString&)
{
    return false;
}

QString ConsoleDialogs::saveFileName(const QString&, const QString&, const QString&)
{
    return m_output;
}

bool ConsoleDialogs::choosePrinter(QPrinter& printer)
{
    if (m_output.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_output);
    return true;
}
