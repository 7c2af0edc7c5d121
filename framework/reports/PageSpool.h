#pragma once
#include "FrameworkExport.h"
#include "reports/ReportEngine.h"

#include <QMutex>
#include <QPainter>
#include <QPicture>
#include <QTemporaryFile>
#include <functional>
#include <vector>

namespace Report {

// A text drawn on a page and where (layout units).
struct PageText
{
    QRectF rect;
    QString text;
};

// Pages recorded and spooled to a temporary file, so that a preview holds only the page on screen.
// Each page's texts are spooled beside its picture, for the preview's find.
// One thread lays pages out while another reads them: count(), finished(), page() and drawPage() may be
// called from any thread; onPage and onFinished are called in the thread that lays out.
class FRAMEWORK_EXPORT PageSpool final : public PageSink
{
public:
    explicit PageSpool(const QSizeF& pageSize);
    QPainter& beginPage() override;
    void endPage() override;
    void finish() override;
    bool defersTotal() const override { return true; }
    void deferTotal(const PageTotal& total) override;
    void text(const QRectF& rect, const QString& text) override;

    int count() const;
    bool finished() const;
    QSizeF pageSize() const { return m_pageSize; }
    QPicture page(int index) const;
    // Plays a page with its "Página N de M" drawn in: the total, or "…" while it is 0 (not known yet).
    void drawPage(QPainter& painter, int index, int total) const;
    // The texts of one page, in the order they were drawn.
    std::vector<PageText> texts(int index) const;
    // The resolution pages are recorded at: devices that replay them must have the same one, or
    // Qt rescales the recorded fonts and text comes out cut.
    static int resolution();
    // Plays every page into another sink (print or export from the preview), the total drawn in;
    // afterPage (which may throw EAbort) is called after each page with its number.
    void replay(PageSink& sink, const std::function<void(int page)>& afterPage = {}) const;

    std::function<void(int count)> onPage; // after each page is spooled
    std::function<void()> onFinished;

private:
    QSizeF m_pageSize;
    mutable QTemporaryFile m_file;
    struct Spooled
    {
        qint64 offset, pictureSize, textSize; // the texts follow the picture
    };
    std::vector<Spooled> m_pages;
    std::vector<std::vector<PageTotal>> m_totals;  // per page; few and small
    std::vector<PageTotal> m_pageTotals;           // of the page being laid out
    mutable QMutex m_mutex;                         // the file, m_pages, m_totals, m_finished
    QPicture m_picture;
    std::vector<PageText> m_texts; // of the page being recorded
    QPainter m_painter;
    bool m_finished = false;
};

} // namespace Report
