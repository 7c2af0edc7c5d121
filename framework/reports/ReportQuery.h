#pragma once
#include "data/SqlText.h"
#include "reports/ReportRequest.h"

#include <QStringList>

class TADOIBQuery;

namespace Report {

// The request's query on the connection, named as messages name it, its values bound as they are.
TParams& setUpQuery(TADOIBQuery& query, const Request& request, const QString& connectionName);

// A definition's text as the lines of a query's SQL.
QStringList lines(const QString& text);

} // namespace Report
