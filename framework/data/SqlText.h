#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The one lexer for the SQL texts the application runs. It finds the named parameters, checks that a
// text is a single statement that reads, and rewrites it into what the driver binds. Literals, quoted
// identifiers and comments are told apart as the database itself tells them apart (its dialect): the text
// sent is rebuilt from the tokens seen here, comments dropped, so nothing taken here for a comment or a
// literal can be code to the server.
namespace SqlText {

enum class Dialect {
    Standard,   // '' literals, "" identifiers, -- and /* */ comments
    SQLite,     // also [identifiers] and `identifiers`
    Firebird,   // also q'{alternative}' literals
    PostgreSQL, // also E'\escaped' and $tag$dollar$tag$ literals, nested /* comments */
};

// The dialect of a Qt driver ("QSQLITE", "QIBASE", "QPSQL"; others: Standard).
FRAMEWORK_EXPORT Dialect dialectOf(const QString& driverName);

struct Token
{
    enum class Kind {
        Blank,
        LineComment,
        BlockComment,
        Literal,    // a string literal of any form
        Identifier, // a quoted identifier
        Word,       // a keyword or a plain identifier
        Parameter,  // :NAME
        Placeholder,
        Semicolon,
        Other, // any other character (operators, parentheses, "::")
    };
    Kind kind;
    qsizetype start;
    qsizetype size;
    bool closed = true; // a literal, quoted identifier or block comment that reached its end
};

FRAMEWORK_EXPORT std::vector<Token> tokens(const QString& sql, Dialect dialect = Dialect::Standard);

// The names of the parameters (":NAME" outside literals, quoted identifiers and comments; "::" is a
// cast), each once (letter case ignored), in the order of their first appearance.
FRAMEWORK_EXPORT QStringList parameterNames(const QString& sql, Dialect dialect = Dialect::Standard);

// Why the text may not run, in Portuguese, or empty: it must be one statement (a ';' may only be
// followed by blanks and comments), start with SELECT or WITH, close every literal and quoted
// identifier, and hold no '?' of its own (parameters are :NAME).
FRAMEWORK_EXPORT QString refusal(const QString& sql, Dialect dialect = Dialect::Standard);

// The text as the driver gets it: comments dropped, every :NAME replaced by a positional '?' (SQLite:
// ":P1", ":P2"..., one name per place, as Qt's SQLite driver binds '?' wrongly), and
// literals the driver's own placeholder scan would misread (PostgreSQL's E'' and $$ forms) written as
// standard literals of the same value. names holds the parameter of each '?', in order (repeats
// included).
struct Bindable
{
    QString text;
    QStringList names;
};
FRAMEWORK_EXPORT Bindable bindable(const QString& sql, Dialect dialect = Dialect::Standard);

// The text as bindable() writes it, each :NAME written as the literal literalOf gives for it, for a driver
// whose prepared statements do not stream (PostgreSQL).
FRAMEWORK_EXPORT QString withLiterals(const QString& sql, Dialect dialect,
                                      const std::function<QString(const QString& name)>& literalOf);

// The text without its final top-level ORDER BY (and anything after a final ';'), for a wrapper that needs
// no order: a count, a keyed lookup. An ORDER BY followed by a row limit (LIMIT, ROWS, FETCH...) stays.
FRAMEWORK_EXPORT QString withoutFinalOrderBy(const QString& text, Dialect dialect = Dialect::Standard);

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
                                      Dialect dialect = Dialect::Standard, const Catalog& catalog = {},
                                      const BoundString& bound = {});

// The first table of a text that countingText may cut, when every row of the text comes from one row of
// it: a plain table that only JOIN, INNER JOIN, LEFT JOIN and CROSS JOIN follow, first or after one-row
// derived tables only, a CROSS JOIN after each. alias: how the text names it (its name when it has no alias).
struct Driving
{
    QString table;
    QString alias;
};
FRAMEWORK_EXPORT std::optional<Driving> drivingTable(const QString& text, Dialect dialect = Dialect::Standard);

// The text's top-level FROM joins a table with LEFT JOIN.
FRAMEWORK_EXPORT bool hasLeftJoin(const QString& text, Dialect dialect = Dialect::Standard);

// The text (one countingText may cut) with the condition added to its top-level WHERE: "WHERE (<its
// condition>) AND <condition>", or "WHERE <condition>" when it has none.
FRAMEWORK_EXPORT QString withCondition(const QString& text, const QString& condition,
                                       Dialect dialect = Dialect::Standard);

} // namespace SqlText
