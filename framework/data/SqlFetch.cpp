#include "SqlFetch.h"
#include "CancelState.h"
#include "ServerError.h"
#include "core/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace SqlFetch {

namespace {
// Driver texts are English and technical: say first, in Portuguese, what most likely happened.
QString reasonOf(const QString& driverText)
{
    static const char* const lost[] = {"server closed the connection",
                                       "terminating connection",
                                       "no connection to the server",
                                       "connection to server",
                                       "could not receive data",
                                       "could not send data",
                                       "error reading data from the connection",
                                       "error writing data to the connection",
                                       "connection shutdown",
                                       "connection lost",
                                       "connection reset",
                                       "network request",
                                       "broken pipe",
                                       "connection is not open"};
    const QString t = driverText.toLower();
    for (const char* text : lost)
        if (t.contains(QLatin1String(text)))
            return QStringLiteral("a conexão com o servidor foi perdida");
    return QStringLiteral("o banco de dados recusou a consulta");
}
} // namespace

void fail(const QSqlQuery& query, const QString& what, const QString& connection)
{
    CancelState::throwIfCancelled(connection); // the failure is the cancel asked for, not the database's
    raise(query.lastError(), what, connection);
}

void raise(const QSqlError& error, const QString& what, const QString& connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    const QString text = error.text();
    if (ServerError::isLostConnection(db, error))
        throw EDatabaseError(
            QStringLiteral("Erro no banco de dados %1 ao ler %2: a conexão com o servidor foi perdida.")
                .arg(DBGeral::description(connection), what),
            text);
    if (ServerError::isSystem(db, error))
        throw EDatabaseError(
            QStringLiteral("Erro no banco de dados %1 ao ler %2: o servidor falhou (recursos esgotados, "
                           "manutenção ou erro interno).")
                .arg(DBGeral::description(connection), what),
            text);
    throw EUserError(QStringLiteral("Erro no banco de dados %1 ao ler %2: %3.")
                         .arg(DBGeral::description(connection), what, reasonOf(text)),
                     text);
}

void failClosed(const QString& what, const QString& connection)
{
    // A connection that was opened and is no longer open has lost its server (the PostgreSQL driver
    // reports itself closed once the server is gone).
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (db.isValid())
        throw EDatabaseError(
            QStringLiteral("Erro no banco de dados %1 ao ler %2: a conexão com o servidor foi perdida.")
                .arg(DBGeral::description(connection), what));
    throw EDatabaseError(QStringLiteral("Não há banco de dados aberto para ler %1.").arg(what));
}

bool next(QSqlQuery& query, const QString& what, const QString& connection)
{
    if (query.next())
        return true;
    // Every driver (SQLite's step, PostgreSQL's single-row results, Firebird's fetch) records a failed
    // fetch in lastError and returns false, exactly as at the end of the rows.
    if (query.lastError().isValid())
        fail(query, what, connection);
    return false;
}

} // namespace SqlFetch
