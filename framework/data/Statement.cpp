/*
 * Runs one reading statement and hands back its live query together with the transaction it runs
 * in. The text overload builds a statement for the connection's dialect and passes it to the
 * other, which does the work. There a transaction is begun first, then the text is checked, then
 * it is executed, so a refusal leaves by exception and the local ReadQuery ends what was begun.
 */
#include "Statement.h"
#include "CancelState.h"
#include "DBGeral.h"
#include "SqlFetch.h"
#include "StatementCalls.h"
#include "core/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace Statement {

QString errorText(const QString& connectionName, const QString& what, const QString& detail)
{
    // The three-argument arg() fills all places in one pass: a "%1" inside the detail stays as
    // written.
    return QStringLiteral("Erro ao consultar o banco de dados %1 (%2): %3")
        .arg(DBGeral::description(connectionName), what, detail.trimmed());
}

ReadQuery run(const QString& connectionName, const QString& what, const QString& text, const Binds& binds,
              bool streamedOrder)
{
    return run(connectionName, what, SqlStatement::on(connectionName, text), binds, streamedOrder);
}

ReadQuery run(const QString& connectionName, const QString& what, const SqlStatement& made, const Binds& binds,
              bool streamedOrder)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        SqlFetch::failClosed(what, connectionName);
    const SqlDialect dialect = SqlDialects::of(db);
    // Tokens depend on the dialect ([x] is an identifier only to SQLite), so on a mismatch the
    // text is lexed anew.
    const SqlStatement statement = made.dialect() == dialect ? made : SqlStatement(made.text(), dialect);
    CancelState::throwIfCancelled(connectionName); // cancelled before it started: it never starts
    ReadQuery query;
    query.statement = std::make_unique<QSqlQuery>(db);
    // Qt needs this set before the statement is prepared or executed.
    query->setForwardOnly(true);
    QSqlError refused;
    query.transaction = ReadOnlySql::Transaction::begin(connectionName, refused);
    // Null means failure on every backend; a cancel is reported ahead of the database's error.
    if (!query.transaction) {
        CancelState::throwIfCancelled(connectionName);
        SqlFetch::raise(refused, what, connectionName);
    }
    // Undone with the transaction's rollback: no other statement of the connection plans with it.
    if (streamedOrder && dialect == SqlDialect::PostgreSQL) {
        QSqlQuery set(db);
        if (!set.exec(QStringLiteral("SET LOCAL enable_sort = off")))
            SqlFetch::fail(set, what, connectionName);
    }
    // Searched from the back, ignoring case: with ID=1 then id=2, :Id gets 2. A name not in binds
    // yields an invalid QVariant, with no error raised here.
    const auto valueOf = [&](const QString& param) {
        for (auto it = binds.rbegin(); it != binds.rend(); ++it)
            if (it->first.compare(param, Qt::CaseInsensitive) == 0)
                return it->second;
        return QVariant();
    };
    // A text the lexer refuses is the definition's fault; one the driver cannot prepare, the database's.
    if (!statement.refusal().isEmpty())
        throw EUserError(errorText(connectionName, what, statement.refusal()));
    // Comes after the refusal test and before execution, since it may query the catalogue on this
    // same connection.
    StatementCalls::check(connectionName, what, statement.lexed());
    QString error;
    if (!ReadOnlySql::execute(*query, db, statement, valueOf, error))
        SqlFetch::fail(*query, what, connectionName);
    return query;
}

} // namespace Statement
