#pragma once
#include "FrameworkExport.h"
#include "data/SqlText.h"

#include <QString>
#include <QStringList>

// What a statement calls, checked before it runs. SqlText::refusal keeps a text to one SELECT; this keeps
// that SELECT to reading: it may call nothing that acts beyond it (end or cancel other sessions, signal,
// keep locks, notify, write large objects or server files, change settings, sleep), however the call is
// spelled (qualified, quoted, split by comments, in attribute notation).
namespace StatementCalls {

// Every name the text may call a function by: a word or quoted identifier followed by '(' or preceded by
// '.', blanks and comments between; each once, in order, as the database reads it (a quoted one as
// written; a word folded: PostgreSQL lowers ASCII letters and cuts at 63 bytes, the others raise every
// letter). Columns of a qualified name are among them: the check looks each up, and a column is no
// function.
FRAMEWORK_EXPORT QStringList calledNames(const QString& sql, SqlDialect dialect);
FRAMEWORK_EXPORT QStringList calledNames(const SqlText::Lexed& lexed);

// Why the text may not run, in Portuguese, for what needs no database: a name called that no reading
// statement calls on any database of the dialect, a form that hides a name (PostgreSQL's U&"..."), or
// Firebird's WITH LOCK. Empty when none.
FRAMEWORK_EXPORT QString textRefusal(const QString& sql, SqlDialect dialect);
FRAMEWORK_EXPORT QString textRefusal(const SqlText::Lexed& lexed);

// Checks the text (lexed for the connection's dialect) as Statement::run is about to run it on the open connection, inside the statement's
// transaction: textRefusal, then each called name against the database's own catalogue (PostgreSQL: a
// VOLATILE function of any schema, bar a few that only read the clock or make random numbers; Firebird: an
// external function, UDF or UDR). A refusal throws EUserError (Statement::errorText), a catalogue that
// cannot be read EDatabaseError.
FRAMEWORK_EXPORT void check(const QString& connectionName, const QString& what, const SqlText::Lexed& lexed);

} // namespace StatementCalls
