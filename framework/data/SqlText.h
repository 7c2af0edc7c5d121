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

} // namespace SqlText
