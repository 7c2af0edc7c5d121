#pragma once
#include "FrameworkExport.h"
#include "data/DBGeral.h"

#include <QString>

class QSqlError;
class QSqlQuery;

// Reading rows where the end of the rows and a failed fetch can never be taken for each other.
// `what` names what is being read in the user's words ("a consulta da filial central",
// "o relatório SUP003"); it is the only name a message gives.
namespace SqlFetch {
// Moves to the next row. False only at the real end of the rows: a fetch the database failed (a lost
// server, a broken cursor) throws (see raise).
FRAMEWORK_EXPORT bool next(QSqlQuery& query, const QString& what,
                           const QString& connection = DBGeral::connectionName());

// Throws for a statement of `what` that the database failed (prepare, exec or fetch): see raise.
[[noreturn]] FRAMEWORK_EXPORT void fail(const QSqlQuery& query, const QString& what,
                                        const QString& connection = DBGeral::connectionName());

// Throws for an error the database gave while reading `what`, by the server's own class of it
// (ServerError): EDatabaseError for a failure of the system (a lost or ended connection, the server's
// resources, an internal error), EUserError for a statement it refused (its text, a right, the data).
[[noreturn]] FRAMEWORK_EXPORT void raise(const QSqlError& error, const QString& what,
                                         const QString& connection = DBGeral::connectionName());

// Throws for a connection that is not open when `what` is to be read: EDatabaseError telling that the
// connection to the server was lost when it had been opened, else that no database is open.
[[noreturn]] FRAMEWORK_EXPORT void failClosed(const QString& what,
                                              const QString& connection = DBGeral::connectionName());
} // namespace SqlFetch
