#include "Statement.h"
#include "CancelState.h"
#include "DBGeral.h"
#include "SqlFetch.h"
#include "SqlText.h"
#include "StatementCalls.h"
#include "core/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace Statement {

QString errorText(const QString& connectionName, const QString& what, const QString& detail)
{
    return QStringLiteral("Erro ao consultar o banco de dados %1 (%2): %3")
        .arg(DBGeral::description(connectionName), what, detail.trimmed());
}

ReadQuery run(const QString& connectionName, const QString& what, const QString& text, const Binds& binds,
              bool streamedOrder)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        SqlFetch::failClosed(what, connectionName);
    CancelState::throwIfCancelled(connectionName); // cancelled before it started: it never starts
    ReadQuery query;
    query.statement = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    QSqlError refused;
    query.transaction = ReadOnlySql::Transaction::begin(connectionName, refused);
    if (!query.transaction) {
        CancelState::throwIfCancelled(connectionName);
        SqlFetch::raise(refused, what, connectionName);
    }
    // Undone with the transaction's rollback: no other statement of the connection plans with it.
    if (streamedOrder && db.driverName() == QLatin1String("QPSQL")) {
        QSqlQuery set(db);
        if (!set.exec(QStringLiteral("SET LOCAL enable_sort = off")))
            SqlFetch::fail(set, what, connectionName);
    }
    const auto valueOf = [&](const QString& param) {
        for (auto it = binds.rbegin(); it != binds.rend(); ++it)
            if (it->first.compare(param, Qt::CaseInsensitive) == 0)
                return it->second;
        return QVariant();
    };
    // A text the lexer refuses is the definition's fault; one the driver cannot prepare, the database's.
    const QString refusal = SqlText::refusal(text, SqlText::dialectOf(db.driverName()));
    if (!refusal.isEmpty())
        throw EUserError(errorText(connectionName, what, refusal));
    StatementCalls::check(connectionName, what, text);
    QString error;
    if (!ReadOnlySql::execute(*query, db, text, valueOf, error))
        SqlFetch::fail(*query, what, connectionName);
    return query;
}

} // namespace Statement
