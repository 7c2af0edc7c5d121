#pragma once
#include "FrameworkExport.h"
#include "data/ReadOnlySql.h"
#include "data/SqlStatement.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace Statement {
using Binds = std::vector<std::pair<QString, QVariant>>; // parameter name without ':', value; the last one named wins

// A running statement with the read-only transaction it runs in (PostgreSQL), which ends before the
// statement is freed.
struct FRAMEWORK_EXPORT ReadQuery
{
    std::unique_ptr<QSqlQuery> statement;
    std::unique_ptr<ReadOnlySql::Transaction> transaction; // after statement: destroyed first
    QSqlQuery* operator->() const { return statement.get(); }
    QSqlQuery& operator*() const { return *statement; }
};

// The one way the data layer runs a statement: on an open connection, one statement that reads, in a
// read-only transaction where the backend has them, forward only, every value bound through the text
// the lexer rewrote for the driver. `what` names what is read in the user's words ("a lista de
// regiões"). A refused text throws EUserError, an error of the database as SqlFetch::raise classes it
// (EDatabaseError for the system's); read the rows with SqlFetch::next.
// streamedOrder: the rows are wanted in their order as soon as they come (a report's pages), not at the
// least cost for all of them: on PostgreSQL the statement's transaction then prices a full sort out
// (SET LOCAL enable_sort = off), so that an index that gives the order's first keys is walked and only
// the rest is sorted, group by group (Incremental Sort); a plan with no other way still sorts.
// A statement made for another dialect than the connection's is made again for it.
FRAMEWORK_EXPORT ReadQuery run(const QString& connectionName, const QString& what, const SqlStatement& statement,
                               const Binds& binds, bool streamedOrder = false);
// A text made into a statement for the connection's dialect, and run.
FRAMEWORK_EXPORT ReadQuery run(const QString& connectionName, const QString& what, const QString& text,
                               const Binds& binds, bool streamedOrder = false);
// The wording of a text refused before it reaches the database.
FRAMEWORK_EXPORT QString errorText(const QString& connectionName, const QString& what, const QString& detail);
} // namespace Statement
