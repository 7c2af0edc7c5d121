#include "ProductData.h"
#include "DBGeral.h"
#include "SqlFetch.h"
#include "TADOIBQuery.h"
#include "TDataSource.h"
#include "services/Consiste.h"
#include "services/Errors.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QString limitedFor(const QString& select, TADOIBQuery::DatabaseType type, int limit, int offset)
{
    if (limit <= 0)
        return select;
    const QString n = QString::number(limit), skip = QString::number(offset);
    switch (type) {
    case TADOIBQuery::DatabaseType::InterBase:
        return select + QStringLiteral("\nROWS %1 TO %2").arg(offset + 1).arg(offset + limit);
    case TADOIBQuery::DatabaseType::Oracle:
    case TADOIBQuery::DatabaseType::MSSQL:
        return select + QStringLiteral("\nOFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(skip, n);
    case TADOIBQuery::DatabaseType::Default: break;
    }
    return select + QStringLiteral("\nLIMIT ") + n + (offset > 0 ? QStringLiteral(" OFFSET ") + skip : QString());
}

} // namespace

namespace ListSql {

QString keyField(int pictType)
{
    if (pictType != 0)
        throw EUserError(QStringLiteral("Tipo de código desconhecido: %1.").arg(pictType));
    return QStringLiteral("CDARVPROD");
}

QString limited(TADOIBQuery* list, const QString& select, int limit, int offset)
{
    const auto type = TADOIBQuery::databaseType(QSqlDatabase::database(list->connectionName(), false));
    return limitedFor(select, type, limit, offset);
}

QString text(TADOIBQuery* list, const QString& where, const QString& orderBy, int limit, int offset)
{
    QString text = QStringLiteral("SELECT L.* FROM (\n%1\n) L").arg(list->chosenText());
    if (!where.isEmpty())
        text += QStringLiteral("\nWHERE ") + where;
    if (!orderBy.isEmpty())
        text += QStringLiteral("\nORDER BY ") + orderBy;
    return limited(list, text, limit, offset);
}

std::unique_ptr<QSqlQuery> run(TADOIBQuery* list, const QString& text, const QVariantMap& binds)
{
    const QSqlDatabase db = QSqlDatabase::database(list->connectionName(), false);
    if (!db.isOpen())
        SqlFetch::failClosed(list->description(), list->connectionName());
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!query->prepare(text))
        SqlFetch::fail(*query, list->description(), list->connectionName());
    TParams& own = list->Params();
    for (int i = 0; i < own.Count(); ++i)
        query->bindValue(u':' + own[i].Name(), own[i].Value());
    for (auto it = binds.begin(); it != binds.end(); ++it)
        query->bindValue(u':' + it.key(), it.value());
    if (!query->exec())
        SqlFetch::fail(*query, list->description(), list->connectionName());
    return query;
}

std::unique_ptr<QSqlQuery> select(TADOIBQuery* list, const QString& where, const QVariantMap& binds,
                                  const QString& orderBy, int limit, int offset)
{
    return run(list, text(list, where, orderBy, limit, offset), binds);
}

} // namespace ListSql

bool ValidEx(TDataSource* source, int pictType, QString& code, const TValidOptions&, const QString& message,
             bool abort)
{
    if (!source || !source->DataSet)
        throw EUserError(QStringLiteral("Lista de códigos não definida."));
    code = code.trimmed();
    const QString key = ListSql::keyField(pictType);
    const auto query = ListSql::select(source->DataSet, QStringLiteral("L.%1 = :SUP_CHAVE").arg(key),
                                       {{QStringLiteral("SUP_CHAVE"), code}}, QString(), 1);
    if (SqlFetch::next(*query, source->DataSet->description(), source->DataSet->connectionName()))
        return true;
    Consiste::MensErro(message.isEmpty() ? QStringLiteral("Produto não cadastrado.") : message, abort);
    return false;
}

namespace Lib00210 {

QVariantList Dados_Produto(const QString& code)
{
    return Dados_Produto(code, DBGeral::connectionName());
}

QVariantList Dados_Produto(const QString& code, const QString& connectionName)
{
    const QString what = QStringLiteral("o produto %1").arg(code);
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT NMPRODUTO, CDPRODUTO, SGUNIDADE FROM PRODUTO WHERE CDARVPROD = :CODE")))
        SqlFetch::fail(query, what, connectionName);
    query.bindValue(QStringLiteral(":CODE"), code);
    if (!query.exec())
        SqlFetch::fail(query, what, connectionName);
    if (!SqlFetch::next(query, what, connectionName))
        throw EUserError(QStringLiteral("Produto não cadastrado."));
    return {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
}

} // namespace Lib00210
