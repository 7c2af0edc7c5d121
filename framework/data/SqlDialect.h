#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlDriver;

// The SQL a connection's server speaks. Qt's driver decides it once, when the connection is made (its
// QSqlDriver::dbmsType; ODBC when it opens, from the server's own name), and it is asked of the connection
// afterwards. Everything that reads or writes SQL goes by it: the lexer's literals and comments, the query
// text a query or a report definition runs, row limits, the lookup's search statements.
enum class SqlDialect {
    Standard,   // any other server: '' literals, "" identifiers, -- and /* */ comments
    SQLite,     // also [identifiers] and `identifiers`
    Firebird,   // also q'{alternative}' literals
    PostgreSQL, // also E'\escaped' and $tag$dollar$tag$ literals, nested /* comments */
    Oracle,
    MSSQL,
};

// The query-text variants a query and a report definition hold, one per family of SQL; Default serves
// every dialect without a variant of its own, and a variant left empty.
enum class QueryVariant { Default, Oracle, MSSQL, InterBase };

namespace SqlDialects {

FRAMEWORK_EXPORT SqlDialect of(const QSqlDriver* driver);
FRAMEWORK_EXPORT SqlDialect of(const QSqlDatabase& db);
FRAMEWORK_EXPORT SqlDialect ofConnection(const QString& connectionName);

// The SELECT limited to rows offset+1 .. offset+limit (limit 0: all rows).
FRAMEWORK_EXPORT QString limited(SqlDialect dialect, const QString& select, int limit, int offset = 0);

} // namespace SqlDialects

namespace QueryVariants {

FRAMEWORK_EXPORT QueryVariant of(SqlDialect dialect);
// The variants, Default first; a variant's key in a definition file ("" for Default) and the label the
// designer shows for it.
FRAMEWORK_EXPORT const std::vector<QueryVariant>& all();
FRAMEWORK_EXPORT QString key(QueryVariant variant);
FRAMEWORK_EXPORT QString label(QueryVariant variant);
FRAMEWORK_EXPORT std::optional<QueryVariant> ofKey(const QString& key);
// Of the texts textOf gives per variant, the one a variant runs: its own, or Default's when that one is
// empty.
FRAMEWORK_EXPORT QString chosen(QueryVariant variant, const std::function<QString(QueryVariant)>& textOf);

} // namespace QueryVariants
