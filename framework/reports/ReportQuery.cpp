#include "ReportQuery.h"
#include "data/TADOIBQuery.h"

#include <QSqlDatabase>

namespace Report {

QStringList lines(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

TParams& setUpQuery(TADOIBQuery& query, const Request& request, const QString& connectionName)
{
    query.setConnectionName(connectionName);
    query.setDescription(request.description());
    // The request's statement was made for this connection's database: the query runs it as its only one,
    // with the request's values, lexed no more.
    query.prepare(request.statement, request.values);
    return query.Params();
}

} // namespace Report
