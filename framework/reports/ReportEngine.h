#pragma once
#include "FrameworkExport.h"
#include "data/RowValues.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportRequest.h"

#include <QFont>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QPainter;
class QSqlRecord;
class TReportDesignerDialog;

namespace Report {

// Layout units: a tenth of a point, so that font sizes in points map to whole pixel sizes.
constexpr double kUnitsPerMm = 720.0 / 25.4;
FRAMEWORK_EXPORT QSizeF pageSizeInUnits(const Definition& definition);

// The definition's paper with no margins: devices print from the paper's corner.
FRAMEWORK_EXPORT QPageLayout paperLayout(const Definition& definition);

// A "Página N de M" drawn on a page before the total is known: the sink that keeps it draws the
// total in when it is (PageSpool).
struct PageTotal
{
    QRectF rect; // layout units, on the page
    QFont font;
    int alignment = 0;
    QString prefix;
    int page = 0;
};

// "<prefix>3 de 12": what a "Página N de M" item shows.
FRAMEWORK_EXPORT QString pageOfPages(const QString& prefix, int page, int total);

// A total drawn after its page was laid out, placed as the layout places a line of text: cut with "…" to
// its box, aligned as its item says, centred vertically. `baseline` is where the text starts.
struct PlacedLine
{
    QString shown;
    QPointF baseline;
};
FRAMEWORK_EXPORT PlacedLine placeLine(const QFont& font, const QRectF& box, int alignment, const QString& text);

// The font an item prints in (sizes in points are tenths of a layout unit), and a value as an item of that
// format shows it: what the layout and the designer's canvas both draw.
FRAMEWORK_EXPORT QFont itemFont(const Definition& definition, const Item& item);
FRAMEWORK_EXPORT QString formattedValue(const QVariant& value, const QString& format);

// Where laid-out pages go. The painter works in layout units with the origin at the paper's corner.
class FRAMEWORK_EXPORT PageSink
{
public:
    virtual ~PageSink() = default;
    virtual QPainter& beginPage() = 0;
    virtual void endPage() = 0;
    // Called once after the last page when the whole run succeeded.
    virtual void finish() = 0;
    // Whether the sink takes the page totals apart (deferTotal) and draws them once it knows the count.
    virtual bool defersTotal() const { return false; }
    virtual void deferTotal(const PageTotal&) {}
    // Every text drawn on the page, where it was drawn (layout units): what a preview searches.
    virtual void text(const QRectF& /*rect*/, const QString& /*text*/) {}
    // Whether text() is wanted: measuring every text's box costs a sink that has no use for it.
    virtual bool wantsTextBoxes() const { return true; }
    // Whether the sink may be drawn on from a thread of the run's own (no window, no printer): the rows
    // are then laid out there while this thread reads them.
    virtual bool laysOutInAnyThread() const { return false; }
    // Before the first page: the device pixels per inch of the pages it will be given (a spool's replay).
    virtual void setResolution(int /*resolution*/) {}
    // One line of text at its baseline, in the painter's font and pen; a sink may place it itself.
    virtual void drawText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font);
};

struct RunResult
{
    qint64 rows = 0;
    int pages = 0;
};

// Called every few rows and after every page, so that the caller can show progress, keep its windows
// painting and cancel (by throwing EAbort).
using Progress = std::function<void(qint64 rows, int pages)>;

// Where the rows of a report's query go, one at a time as the query delivers them.
class FRAMEWORK_EXPORT RowSink
{
public:
    virtual ~RowSink() = default;
    // Before the first row; params hold the values the query was run with. first names and types the
    // columns of every row.
    virtual void start(const QSqlRecord& first, const TParams& params) = 0;
    virtual void row(const RowValues& row) = 0;
    // After the last row, when every row was read.
    virtual void finish() = 0;
};

// Runs the request's query (its text, its values bound as they are) and hands its rows to the sink.
// Returns the number of rows; with none the sink is untouched.
FRAMEWORK_EXPORT qint64 readRows(const Request& request, const QString& connectionName, RowSink& sink);
// The same for a request built here, in the calling thread.
FRAMEWORK_EXPORT qint64 readRows(const Definition& definition, const ParamFill& fill,
                                 const QString& connectionName, RowSink& sink);

// Whether the definition prints the page count ("Página 3 de 12"): its pages then go through a spool
// (a temporary file) that draws the total in once the last page is laid out; the query is read once.
FRAMEWORK_EXPORT bool countsPages(const Definition& definition);

// Runs a report: the request's query, its rows read forward and laid out page by page.
// A query without rows returns rows == 0 and leaves the sink untouched. Errors throw EUserError (the
// database's or a definition's), after which the sink must be discarded.
FRAMEWORK_EXPORT RunResult run(const Request& request, const QString& connectionName, PageSink& sink,
                               const Progress& progress = {});
// The same for a request built here: the parameters parsed and handed to the designer's
// BeforeGetQueryParams (or the fill), in the calling thread.
FRAMEWORK_EXPORT RunResult run(const Definition& definition, TReportDesignerDialog* designer,
                               const QString& connectionName, PageSink& sink, const Progress& progress = {});
FRAMEWORK_EXPORT RunResult run(const Definition& definition, const ParamFill& fill,
                               const QString& connectionName, PageSink& sink, const Progress& progress = {});
} // namespace Report
