#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <optional>
#include <vector>

class QSqlDatabase;

// The SQL dialect of a connection, decided once from its driver. Everything that chooses or writes
// SQL asks it: the query text a TADOIBQuery or a report definition runs, the designer's variant
// list, row limits, and the lookup's search statements.
struct FRAMEWORK_EXPORT Dialect
{
    enum class Engine { SQLite, Firebird, PostgreSQL, Oracle, MSSQL, Other };
    // The query-text variants a query and a report definition hold; Default serves the others.
    enum class Variant { Default, Oracle, MSSQL, InterBase };

    Engine engine = Engine::Other;
    Variant variant = Variant::Default;

    // SQL Server is reached through ODBC: its driver or database text then names it.
    static Dialect ofDriver(const QString& driverName, const QString& databaseName = QString());
    static Dialect of(const QSqlDatabase& db);
    static Dialect ofConnection(const QString& connectionName);

    // The variants, Default first; a variant's key in a definition file ("" for Default) and the
    // label the designer shows for it.
    static const std::vector<Variant>& variants();
    static QString key(Variant variant);
    static QString label(Variant variant);
    static std::optional<Variant> variantOfKey(const QString& key);

    // The SELECT limited to rows offset+1 .. offset+limit (limit 0: all rows).
    QString limited(const QString& select, int limit, int offset = 0) const;
};
