/*
 * Builds and runs SELECTs over the rows of a list query, and looks up a product by its code.
 * text() wraps what body() returns in a derived table L, adds the filter and the order outside it
 * and passes the result to limited(). run() joins the list's own parameters with the caller's, and
 * select() chains the two. CodeInList tests one key through select(), while Dados_Produto reads
 * PRODUTO directly through Statement::run.
 */
#include "ProductData.h"

#include "DBGeral.h"
#include "SqlDialect.h"
#include "SqlFetch.h"
#include "Statement.h"
#include "TADOIBQuery.h"
#include "TDataSource.h"
#include "core/Errors.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace ListSql {

QString keyField(int pictType)
{
    if (pictType != 0)
        throw EUserError(QStringLiteral("Tipo de código desconhecido: %1.").arg(pictType));
    return QStringLiteral("CDARVPROD");
}

QString limited(TADOIBQuery* list, const QString& select, int limit, int offset)
{
    return SqlDialects::limited(SqlDialects::ofConnection(list->connectionName()), select, limit, offset);
}

QString body(TADOIBQuery* list)
{
    // Only a plain trailing list of columns, and never where a row limit makes the order matter.
    static const QRegularExpression order(
        QStringLiteral("\\s+ORDER\\s+BY\\s+[A-Za-z_][\\w.]*(\\s+(ASC|DESC))?(\\s*,\\s*[A-Za-z_][\\w.]*(\\s+("
                       "ASC|DESC))?)*\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // These words are looked for anywhere in the text, even as a column's name or inside a
    // literal; such a hit merely keeps the ORDER BY.
    static const QRegularExpression limits(QStringLiteral("\\b(FIRST|SKIP|ROWS|LIMIT|TOP|FETCH|OFFSET)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString text = list->chosenText().trimmed();
    const QRegularExpressionMatch m = order.match(text);
    if (!m.hasMatch() || limits.match(text).hasMatch())
        return text;
    // "SELECT A FROM T ORDER BY A, B DESC" becomes "SELECT A FROM T", while "ORDER BY 1" or "ORDER
    // BY UPPER(A)" does not match and stays.
    return text.left(m.capturedStart());
}

QString text(TADOIBQuery* list, const QString& where, const QString& orderBy, int limit, int offset)
{
    // The line break before the closing parenthesis keeps a trailing "--" comment in the list's
    // text from swallowing it.
    QString text = QStringLiteral("SELECT L.* FROM (\n%1\n) L").arg(body(list));
    if (!where.isEmpty())
        text += QStringLiteral("\nWHERE ") + where;
    if (!orderBy.isEmpty())
        text += QStringLiteral("\nORDER BY ") + orderBy;
    return limited(list, text, limit, offset);
}

ReadQuery run(TADOIBQuery* list, const QString& text, const QVariantMap& binds)
{
    Statement::Binds all = list->Params().binds();
    // The list's parameters go first; a name found in both is appended, not replaced.
    for (auto it = binds.begin(); it != binds.end(); ++it)
        all.emplace_back(it.key(), it.value());
    return Statement::run(list->connectionName(), list->description(), text, all);
}

ReadQuery select(TADOIBQuery* list, const QString& where, const QVariantMap& binds, const QString& orderBy,
                 int limit, int offset)
{
    return run(list, text(list, where, orderBy, limit, offset), binds);
}

} // namespace ListSql

bool CodeInList(TDataSource* source, int pictType, QString& code)
{
    if (!source || !source->DataSet)
        throw EUserError(QStringLiteral("Lista de códigos não definida."));
    code = code.trimmed();
    const QString key = ListSql::keyField(pictType);
    // One row settles the question, hence the limit of 1. A field name cannot be bound, so
    // keyField's fixed answer is written in: "L.CDARVPROD = :SUP_CHAVE".
    const auto query = ListSql::select(source->DataSet, QStringLiteral("L.%1 = :SUP_CHAVE").arg(key),
                                       {{QStringLiteral("SUP_CHAVE"), code}}, QString(), 1);
    return SqlFetch::next(*query, source->DataSet->description(), source->DataSet->connectionName());
}

namespace Lib00210 {

QVariantList Dados_Produto(const QString& code)
{
    return Dados_Produto(code, DBGeral::connectionName());
}

QVariantList Dados_Produto(const QString& code, const QString& connectionName)
{
    const QString what = QStringLiteral("o produto %1").arg(code);
    const auto query = Statement::run(
        connectionName, what,
        QStringLiteral("SELECT NMPRODUTO, CDPRODUTO, SGUNIDADE FROM PRODUTO WHERE CDARVPROD = :CODE"),
        {{QStringLiteral("CODE"), code}});
    if (!SqlFetch::next(*query, what, connectionName))
        throw EUserError(QStringLiteral("Produto não cadastrado."));
    // The order is the SELECT's, and a null column comes back as an empty text.
    return {query->value(0).toString(), query->value(1).toString(), query->value(2).toString()};
}

} // namespace Lib00210
