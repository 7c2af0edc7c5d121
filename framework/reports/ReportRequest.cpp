#include "ReportRequest.h"
#include "data/SqlDialect.h"
#include "reports/ReportQuery.h"
#include "reports/TReportDesignerDialog.h"

namespace Report {

ParamFill paramsFrom(TReportDesignerDialog* designer)
{
    return [designer](TParams& params) {
        if (designer)
            designer->raiseBeforeGetQueryParams(params);
    };
}

QString Request::description() const
{
    return definition.title.isEmpty() || definition.title == definition.code
               ? QStringLiteral("o relatório %1").arg(definition.code)
               : QStringLiteral("o relatório %1 (\"%2\")").arg(definition.code, definition.title);
}

Request Request::withValues(const Definition& definition, const TParams& values,
                            const QString& connectionName)
{
    Request request{definition, {}, values, {}, {}};
    // A definition without a text of the connection's own runs its default one.
    const QueryVariant variant = QueryVariants::of(SqlDialects::ofConnection(connectionName));
    request.text = QueryVariants::chosen(variant, [&](QueryVariant v) { return definition.queryFor(QueryVariants::key(v)); });
    // A database whose rows come from a text a count cannot wrap (a Firebird block) has a count text of its own.
    request.countText = QueryVariants::chosen(
        variant, [&](QueryVariant v) { return definition.countQueryFor(QueryVariants::key(v)); });
    request.statement = SqlStatement::on(connectionName, request.text);
    return request;
}

Request Request::build(const Definition& definition, const ParamFill& fill, const QString& connectionName)
{
    Request request = withValues(definition, {}, connectionName);
    request.values = TParams::named(request.statement.parameterNames());
    if (fill)
        fill(request.values);
    return request;
}

TParams queryParams(const Definition& definition, const QString& connectionName, const ParamFill& fill)
{
    return Request::build(definition, fill, connectionName).values;
}

} // namespace Report
