#pragma once
#include "FrameworkExport.h"
#include "reports/ReportDefinition.h"

#include <QSizeF>
#include <functional>

class QPainter;
class TReportDesignerDialog;

namespace Report {

// Layout units: a tenth of a point, so that font sizes in points map to whole pixel sizes.
constexpr double kUnitsPerMm = 720.0 / 25.4;
FRAMEWORK_EXPORT QSizeF pageSizeInUnits(const Definition& definition);

// Where laid-out pages go. The painter works in layout units with the origin at the paper's corner.
class FRAMEWORK_EXPORT PageSink
{
public:
    virtual ~PageSink() = default;
    virtual QPainter& beginPage() = 0;
    virtual void endPage() = 0;
    // Called once after the last page when the whole run succeeded.
    virtual void finish() = 0;
};

struct RunResult
{
    qint64 rows = 0;
    int pages = 0;
};

// Called every few rows and after every page, so that the caller can show progress, keep its windows
// painting and cancel (by throwing EAbort).
using Progress = std::function<void(qint64 rows, int pages)>;

// Runs a report: the query text chosen for the connection's database, its parameters parsed and handed
// to the designer's BeforeGetQueryParams, bound, then the rows read forward and laid out page by page.
// A query without rows returns rows == 0 and leaves the sink untouched. Errors throw EUserError (the
// database's or a definition's), after which the sink must be discarded.
FRAMEWORK_EXPORT RunResult run(const Definition& definition, TReportDesignerDialog* designer,
                               const QString& connectionName, PageSink& sink, const Progress& progress = {});
} // namespace Report
