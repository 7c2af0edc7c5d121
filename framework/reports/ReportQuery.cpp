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
    // The request's text was chosen for this connection's database: the query runs it as its only one.
    query.SQL = lines(request.text);
    TParams& params = query.Params();
    params = request.values;
    return params;
}

} // namespace Report
