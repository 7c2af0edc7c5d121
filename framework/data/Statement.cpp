#include "Statement.h"
#include "DBGeral.h"
#include "core/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace Statement {

QString errorText(const QString& connectionName, const QString& name, const QString& detail)
{
    return QStringLiteral("Erro ao consultar o banco de dados %1 (consulta %2): %3")
        .arg(DBGeral::description(connectionName), name, detail.trimmed());
}

ReadQuery run(const QString& connectionName, const QString& name, const QString& text, const Binds& binds)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há banco de dados aberto para a consulta %1.").arg(name));
    ReadQuery query;
    query.statement = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    QString error;
    query.transaction = ReadOnlySql::Transaction::begin(connectionName, error);
    if (!query.transaction)
        throw EDatabaseError(errorText(connectionName, name, error));
    const auto valueOf = [&](const QString& param) {
        for (auto it = binds.rbegin(); it != binds.rend(); ++it)
            if (it->first.compare(param, Qt::CaseInsensitive) == 0)
                return it->second;
        return QVariant();
    };
    if (!ReadOnlySql::prepare(*query, db, text, valueOf, error))
        throw EUserError(errorText(connectionName, name, error));
    if (!query->exec())
        throw EDatabaseError(errorText(connectionName, name, query->lastError().text()));
    return query;
}

} // namespace Statement
