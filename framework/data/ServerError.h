#pragma once
#include "FrameworkExport.h"

#include <QString>

class QSqlDatabase;
class QSqlError;

// What kind of failure a database error is, by the server's own class of it, wherever it was met:
// the system's (the connection, the server's resources, its shutdown, an internal error), which a
// scheduler may retry, or a refusal of what was asked (the text, the rights, the data).
namespace ServerError {
// PostgreSQL: SQLSTATE classes 08, 53, 57, 58 and XX, and an error with no SQLSTATE on a connection
// libpq reports broken. Firebird: the SQLCODEs of the network, shutdown, unavailable-resource and
// attachment classes (-902, -904, -906, -923, -924) and "connection lost to database".
FRAMEWORK_EXPORT bool isSystem(const QSqlDatabase& db, const QSqlError& error);
// The connection to the server was lost or ended by it (a subset of isSystem); also a connection the
// driver has closed on finding its server gone.
FRAMEWORK_EXPORT bool isLostConnection(const QSqlDatabase& db, const QSqlError& error);
} // namespace ServerError
