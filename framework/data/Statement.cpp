#include "Statement.h"
#include "DBGeral.h"
#include "core/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace Statement {

QString errorText(const QString& connectionName, const QString& name, const QString& detail)
{
    return QStringLiteral("Erro ao consultar o banco de dados %1 (consulta %2): %3")
        .arg(DBGeral::description(connectionName), name, detail.trimmed());
}

std::unique_ptr<QSqlQuery> run(const QString& connectionName, const QString& name, const QString& text,
                               const Binds& binds)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há banco de dados aberto para a consulta %1.").arg(name));
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!query->prepare(text))
        throw EDatabaseError(errorText(connectionName, name, query->lastError().text()));
    for (const auto& [param, value] : binds)
        query->bindValue(u':' + param, value);
    if (!query->exec())
        throw EDatabaseError(errorText(connectionName, name, query->lastError().text()));
    return query;
}

} // namespace Statement
