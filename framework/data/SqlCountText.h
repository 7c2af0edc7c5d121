#pragma once
#include "FrameworkExport.h"
#include "data/SqlText.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The count rewriter: a report's text cut to what counting its rows needs, over the lexer's tokens.
namespace SqlText {

// What the database says of its tables, for a count that leaves joins out (countingText). Each answer
// must be the database's own (its catalog, its driver); an empty function answers no.
struct Catalog
{
    // The columns hold all the columns of the table's primary key or of one of its unique keys.
    std::function<bool(const QString& table, const QStringList& columns)> unique;
    // The table's columns (empty: unknown), for the names a text uses without a table's alias.
    std::function<QStringList(const QString& table)> columns;
    // Every row of child references a row of parent: a foreign key the database enforces, from child's
    // columns (all of them NOT NULL) to parent's columns in that order, parent's rows all visible.
    std::function<bool(const QString& child, const QStringList& childColumns, const QString& parent,
                       const QStringList& parentColumns)>
        references;
};

// The string a parameter is bound to, or nothing (unset, null, not a string).
using BoundString = std::function<std::optional<QString>(const QString& name)>;

// The text as a count over the given columns needs it, the same rows: withoutFinalOrderBy, its select list
// cut to the items that name those columns ("T.COL", "... AS COL"), and left out:
// - the one-row derived tables joined with CROSS JOIN (an aggregate without GROUP BY, a SELECT without FROM),
//   or that the FROM starts with, a CROSS JOIN after each, that nothing else names;
// - a condition of the WHERE "(:P = 'X' OR ...)" (":P" or a CAST of it to a text type) whose parameter is
//   bound to that very string: it holds for every row (written 1 = 1);
// - a LEFT JOIN of a table on a key of it (ON T.KEY = <an expression of the other tables>, catalog.unique)
//   that nothing else names: at most one row joins each row, and none keeps it;
// - an inner JOIN of a table on the key a foreign key of an inner-joined table references
//   (catalog.references), that nothing else names: exactly one row joins each row.
// Whenever a left-out part could change the rows (a subquery, an aggregate or unknown function in the list,
// DISTINCT, GROUP BY, a limit, a set operation) or a column is not found, the text is only
// withoutFinalOrderBy's.
FRAMEWORK_EXPORT QString countingText(const QString& text, const QStringList& columns,
                                      SqlDialect dialect = SqlDialect::Standard, const Catalog& catalog = {},
                                      const BoundString& bound = {});

// The first table of a text that countingText may cut, when every row of the text comes from one row of
// it: a plain table that only JOIN, INNER JOIN, LEFT JOIN and CROSS JOIN follow, first or after one-row
// derived tables only, a CROSS JOIN after each. alias: how the text names it (its name when it has no alias).
struct Driving
{
    QString table;
    QString alias;
};
FRAMEWORK_EXPORT std::optional<Driving> drivingTable(const QString& text, SqlDialect dialect = SqlDialect::Standard);

// A count of the text's rows grouped by its select list for Firebird, which groups by sorting: the rows of
// the one table joined after those its list names, counted per value of the columns its ON joins on (read
// through and sorted on those keys alone), then joined to the first tables. The text: a plain SELECT as
// countingText leaves it, its list only "ALIAS.COLUMN" items, the last table's ON only equalities of its
// columns with expressions of the first tables, each condition of its WHERE on one side alone:
// "SELECT <its list>, G.name AS name FROM <the first tables> JOIN (SELECT <L.keys>, COUNT(*) AS name FROM
// <L> WHERE <the conditions on it> GROUP BY <L.keys> PLAN SORT (L NATURAL)) G ON <its ON> WHERE <the
// conditions on the first tables>". Its rows, summed per value of the list, are the text's row counts.
// Nothing for a text of another form.
FRAMEWORK_EXPORT std::optional<QString> groupedJoinCount(const QString& text, const QString& name,
                                                         SqlDialect dialect = SqlDialect::Standard);

// The text's top-level FROM joins a table with LEFT JOIN.
FRAMEWORK_EXPORT bool hasLeftJoin(const QString& text, SqlDialect dialect = SqlDialect::Standard);

// The text (one countingText may cut) with the condition added to its top-level WHERE: "WHERE (<its
// condition>) AND <condition>", or "WHERE <condition>" when it has none.
FRAMEWORK_EXPORT QString withCondition(const QString& text, const QString& condition,
                                       SqlDialect dialect = SqlDialect::Standard);

} // namespace SqlText
