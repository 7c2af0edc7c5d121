#include "ReportEngine.h"
#include "data/TADOIBQuery.h"
#include "reports/Handoff.h"
#include "reports/Layout.h"
#include "reports/PageSpool.h"
#include "reports/ReportQuery.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSqlRecord>

namespace Report {

QSizeF pageSizeInUnits(const Definition& d)
{
    QSizeF mm = QPageSize(d.pageSize).size(QPageSize::Millimeter);
    if (d.orientation == QPageLayout::Landscape)
        mm.transpose();
    return mm * kUnitsPerMm;
}

QPageLayout paperLayout(const Definition& d)
{
    // The layout places the margins itself: devices print from the paper's corner.
    return QPageLayout(QPageSize(d.pageSize), d.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QString pageOfPages(const QString& prefix, int page, int total)
{
    return prefix + QStringLiteral("%1 de %2").arg(page).arg(total);
}

PlacedLine placeLine(const QFont& font, const QRectF& box, int alignment, const QString& text)
{
    const QFontMetricsF metrics(font);
    PlacedLine line{text, {}};
    double width = metrics.horizontalAdvance(line.shown);
    if (width > box.width()) {
        line.shown = metrics.elidedText(line.shown, Qt::ElideRight, box.width());
        width = metrics.horizontalAdvance(line.shown);
    }
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    line.baseline = QPointF(x, box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent());
    return line;
}

void PageSink::drawText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont&)
{
    painter.drawText(baseline, text);
}

namespace {

bool hasItem(const Definition& d, ItemType type)
{
    for (const Band& b : d.bands)
        for (const Item& i : b.items)
            if (i.type == type)
                return true;
    return false;
}

} // namespace

qint64 readRows(const Request& request, const QString& connectionName, RowSink& sink)
{
    TADOIBQuery query;
    // No memory map here: a run reads the file once, front to back, and a map would keep every page it
    // touched in the process (a million products: 255 MiB instead of 63) for a read that is not what
    // bounds the run; the layout is.
    TParams& params = setUpQuery(query, request, connectionName);
    query.setStreamedOrder(true); // the first page comes with the first rows, not after all of them
    query.Open();
    if (query.Eof())
        return 0;
    sink.start(query.currentRecord(), params);
    const qint64 rows = query.readValues([&](const RowValues& row) { sink.row(row); });
    sink.finish();
    return rows;
}

qint64 readRows(const Definition& definition, const ParamFill& fill, const QString& connectionName,
                RowSink& sink)
{
    return readRows(Request::build(definition, fill, connectionName), connectionName, sink);
}

bool countsPages(const Definition& definition)
{
    return hasItem(definition, ItemType::PageOfPages);
}

RunResult run(const Definition& definition, TReportDesignerDialog* designer, const QString& connectionName,
              PageSink& sink, const Progress& progress)
{
    return run(definition, paramsFrom(designer), connectionName, sink, progress);
}

RunResult run(const Definition& definition, const ParamFill& fill, const QString& connectionName,
              PageSink& sink, const Progress& progress)
{
    return run(Request::build(definition, fill, connectionName), connectionName, sink, progress);
}

RunResult run(const Request& request, const QString& connectionName, PageSink& sink, const Progress& progress)
{
    const Definition& definition = request.definition;
    if ((!countsPages(definition) || sink.defersTotal()) && sink.laysOutInAnyThread()) {
        auto counts = std::make_shared<HandoffCounts>();
        LayoutRows rows(definition, &sink, Handoff::counting(counts), 0);
        Handoff handoff(rows, progress, counts);
        readRows(request, connectionName, handoff);
        return rows.result();
    }
    if (!countsPages(definition) || sink.defersTotal()) {
        LayoutRows rows(definition, &sink, progress, 0);
        readRows(request, connectionName, rows);
        return rows.result();
    }
    // The total is known after the last page: the pages wait in the spool, which draws it in as it
    // plays them into the sink.
    PageSpool spool(pageSizeInUnits(definition));
    LayoutRows rows(definition, &spool, progress, 0);
    if (readRows(request, connectionName, rows) == 0)
        return {};
    sink.setResolution(PageSpool::resolution());
    spool.replay(sink, [&](int page) {
        if (progress)
            progress(rows.result().rows, page);
    });
    return rows.result();
}

} // namespace Report
