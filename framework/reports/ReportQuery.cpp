#include "ReportQuery.h"
#include "data/SqlDialect.h"
#include "data/TADOIBQuery.h"
#include "reports/ReportDefinition.h"

#include <QSqlDatabase>

namespace Report {

QStringList lines(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

TParams& setUpQuery(TADOIBQuery& query, const Definition& definition, const QString& connectionName,
                    const ParamFill& fill)
{
    query.setConnectionName(connectionName);
    query.setDescription(
        definition.title.isEmpty() || definition.title == definition.code
            ? QStringLiteral("o relatório %1").arg(definition.code)
            : QStringLiteral("o relatório %1 (\"%2\")").arg(definition.code, definition.title));
    using V = QueryVariant;
    query.SQL = lines(definition.queryFor(QueryVariants::key(V::Default)));
    query.SQL_IB = lines(definition.queryFor(QueryVariants::key(V::InterBase)));
    query.SQL_ORACLE = lines(definition.queryFor(QueryVariants::key(V::Oracle)));
    query.SQL_MSSQL = lines(definition.queryFor(QueryVariants::key(V::MSSQL)));
    TParams& params = query.Params();
    if (fill)
        fill(params);
    return params;
}

SqlDialect dialectOfConnection(const QString& connectionName)
{
    return SqlDialects::ofConnection(connectionName);
}

} // namespace Report
