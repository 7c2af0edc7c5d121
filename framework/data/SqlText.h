#pragma once
#include "FrameworkExport.h"
#include "data/SqlDialect.h"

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

FRAMEWORK_EXPORT std::vector<Token> tokens(const QString& sql, SqlDialect dialect = SqlDialect::Standard);

// A text with its tokens, lexed once for the functions below that take it.
struct Lexed
{
    QString text;
    SqlDialect dialect = SqlDialect::Standard;
    std::vector<Token> tokens;
};
FRAMEWORK_EXPORT Lexed lex(const QString& sql, SqlDialect dialect);
// How many texts this thread has lexed.
FRAMEWORK_EXPORT quint64 lexCount();

// The names of the parameters (":NAME" outside literals, quoted identifiers and comments; "::" is a
// cast), each once (letter case ignored), in the order of their first appearance.
FRAMEWORK_EXPORT QStringList parameterNames(const QString& sql, SqlDialect dialect = SqlDialect::Standard);
FRAMEWORK_EXPORT QStringList parameterNames(const Lexed& lexed);

// Why the text may not run, in Portuguese, or empty: it must be one statement (a ';' may only be
// followed by blanks and comments), start with SELECT or WITH, close every literal and quoted
// identifier, and hold no '?' of its own (parameters are :NAME).
FRAMEWORK_EXPORT QString refusal(const QString& sql, SqlDialect dialect = SqlDialect::Standard);
FRAMEWORK_EXPORT QString refusal(const Lexed& lexed);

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
FRAMEWORK_EXPORT Bindable bindable(const QString& sql, SqlDialect dialect = SqlDialect::Standard);
FRAMEWORK_EXPORT Bindable bindable(const Lexed& lexed);

// The text as bindable() writes it, each :NAME written as the literal literalOf gives for it, for a driver
// whose prepared statements do not stream (PostgreSQL).
FRAMEWORK_EXPORT QString withLiterals(const QString& sql, SqlDialect dialect,
                                      const std::function<QString(const QString& name)>& literalOf);
FRAMEWORK_EXPORT QString withLiterals(const Lexed& lexed, const std::function<QString(const QString& name)>& literalOf);

// The text without its final top-level ORDER BY (and anything after a final ';'), for a wrapper that needs
// no order: a count, a keyed lookup. An ORDER BY followed by a row limit (LIMIT, ROWS, FETCH...) stays.
FRAMEWORK_EXPORT QString withoutFinalOrderBy(const QString& text, SqlDialect dialect = SqlDialect::Standard);
FRAMEWORK_EXPORT QString withoutFinalOrderBy(const Lexed& lexed);

} // namespace SqlText
