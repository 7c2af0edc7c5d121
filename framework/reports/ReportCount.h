#pragma once
#include "FrameworkExport.h"
#include "data/TParams.h"
#include "reports/ReportEngine.h"

#include <QStringList>
#include <vector>

namespace Report {
// Aggregates over the report's own query with the same filled and bound parameters:
// SELECT <expressions> FROM (<query without its ORDER BY>) q. Expressions are the program's own text,
// over the query's columns ("COUNT(DISTINCT CDFORNEC)"); a null aggregate is 0. When they are only COUNT(*)
// and COUNT(DISTINCT <column>), the database counts the rows per group of those columns over the query
// cut to them (SqlText::countingText) and the groups are summed here. Errors throw as readRows
// does; a statement stopped by the connection's CancelHandle throws EAbort.
FRAMEWORK_EXPORT std::vector<qint64> countRows(const Definition& definition, const ParamFill& fill,
                                               const QString& connectionName,
                                               const QStringList& expressions = {QStringLiteral("COUNT(*)")});

// The parameters of the report's query as the connection's database runs it, unset: what a ParamFill
// is given, for a fill made in one thread and counted in another (paramsKept).
FRAMEWORK_EXPORT TParams queryParams(const Definition& definition, const QString& connectionName);

// About how many pages a run of `rows` rows takes, groups[g] being the number of groups at level g of the
// definition (outermost first; a missing level counts as one group): from the page's height and the
// bands' heights, never from a layout.
FRAMEWORK_EXPORT qint64 estimatePages(const Definition& definition, qint64 rows, const std::vector<qint64>& groups);
} // namespace Report
