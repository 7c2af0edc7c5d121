#include "ServerError.h"
#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <ibase.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace ServerError {

namespace {

bool postgresBroken(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return true; // no connection left to ask
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

// The client library's own text of a status code (Qt's driver keeps only the SQLCODE and the text).
QString firebirdText(ISC_STATUS code)
{
    const ISC_STATUS status[] = {isc_arg_gds, code, isc_arg_end};
    const ISC_STATUS* p = status;
    char text[512];
    return fb_interpret(text, sizeof text, &p) > 0 ? QString::fromUtf8(text) : QString();
}

bool firebirdLost(const QSqlError& error)
{
    static const QString lost = firebirdText(isc_lost_db_connection);
    return !lost.isEmpty() && error.text().contains(lost, Qt::CaseInsensitive);
}

} // namespace

bool isLostConnection(const QSqlDatabase& db, const QSqlError& error)
{
    // A driver that found its server gone reports itself closed, and then says nothing more.
    if (!db.isOpen())
        return true;
    if (!error.isValid())
        return false;
    const QString code = error.nativeErrorCode();
    const SqlDialect dialect = SqlDialects::of(db);
    if (dialect == SqlDialect::PostgreSQL)
        return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0")) ||
               (code.isEmpty() && postgresBroken(db));
    if (dialect == SqlDialect::Firebird)
        return code == QLatin1String("-902") || code == QLatin1String("-923") || code == QLatin1String("-924") ||
               firebirdLost(error);
    return false;
}

bool isSystem(const QSqlDatabase& db, const QSqlError& error)
{
    if (isLostConnection(db, error))
        return true;
    if (!error.isValid())
        return false;
    const QString code = error.nativeErrorCode();
    const SqlDialect dialect = SqlDialects::of(db);
    if (dialect == SqlDialect::PostgreSQL) {
        static const char* const classes[] = {"53", "57", "58", "XX"};
        for (const char* c : classes)
            if (code.startsWith(QLatin1String(c)))
                return true;
        return false;
    }
    if (dialect == SqlDialect::Firebird)
        return code == QLatin1String("-904") || code == QLatin1String("-906");
    // SQLite: the file's I/O, its lock, a full disk or a corrupt file.
    if (dialect == SqlDialect::SQLite) {
        const int primary = code.toInt() & 0xff;
        return primary == SQLITE_IOERR || primary == SQLITE_BUSY || primary == SQLITE_FULL ||
               primary == SQLITE_CORRUPT || primary == SQLITE_CANTOPEN || primary == SQLITE_NOMEM;
    }
    return false;
}

} // namespace ServerError
