#include "ReportQuery.h"
#include "data/Dialect.h"
#include "data/TADOIBQuery.h"
#include "reports/ReportDefinition.h"

#include <QSqlDatabase>

namespace Report {

QStringList lines(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

TParams& setUpQuery(TADOIBQuery& query, const Definition& definition, const QString& connectionName,
                    const ParamFill& fill, QueryUse use)
{
    query.setConnectionName(connectionName);
    query.setDescription(
        definition.title.isEmpty() || definition.title == definition.code
            ? QStringLiteral("o relatório %1").arg(definition.code)
            : QStringLiteral("o relatório %1 (\"%2\")").arg(definition.code, definition.title));
    using V = Dialect::Variant;
    const auto text = [&](V v) {
        return lines(use == QueryUse::Count ? definition.countQueryFor(Dialect::key(v))
                                            : definition.queryFor(Dialect::key(v)));
    };
    query.SQL = text(V::Default);
    query.SQL_IB = text(V::InterBase);
    query.SQL_ORACLE = text(V::Oracle);
    query.SQL_MSSQL = text(V::MSSQL);
    TParams& params = query.Params();
    if (fill)
        fill(params);
    return params;
}

SqlText::Dialect dialectOfConnection(const QString& connectionName)
{
    return SqlText::dialectOf(QSqlDatabase::database(connectionName, false).driverName());
}

} // namespace Report
