#pragma once
#include "FrameworkExport.h"
#include "reports/ReportEngine.h"

#include <QStringList>
#include <vector>

namespace Report {
// Aggregates over the report's own query with the same filled and bound parameters:
// SELECT <expressions> FROM (<query without its ORDER BY>) q. Expressions are the program's own text,
// over the query's columns ("COUNT(DISTINCT CDFORNEC)"); a null aggregate is 0. Errors throw as readRows
// does; a statement stopped by the connection's CancelHandle throws EAbort.
FRAMEWORK_EXPORT std::vector<qint64> countRows(const Definition& definition, const ParamFill& fill,
                                               const QString& connectionName,
                                               const QStringList& expressions = {QStringLiteral("COUNT(*)")});
} // namespace Report
