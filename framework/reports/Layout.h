#pragma once
#include "reports/ReportEngine.h"

#include <memory>

namespace Report {

// The rows of a run laid out into pages: bands, groups and their totals, page breaks with the headers they
// repeat, fields that wrap. Each page is drawn into the sink as it is done.
class Layout
{
public:
    // sink null: pages are laid out and counted, never drawn (the first pass of a page count).
    Layout(const Definition& d, const TParams& params, PageSink* sink, const Progress& progress,
           int pageTotal = 0);
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    void start(const QSqlRecord& first);
    void row(const RowValues& record);
    RunResult end();

private:
    class Pages;
    std::unique_ptr<Pages> m_pages;
};

// A run's rows, as a RowSink, laid out into pages.
class LayoutRows final : public RowSink
{
public:
    LayoutRows(const Definition& d, PageSink* sink, const Progress& progress, int pageTotal)
        : m_def(d), m_sink(sink), m_progress(progress), m_pageTotal(pageTotal)
    {
    }
    void start(const QSqlRecord& first, const TParams& params) override
    {
        m_params = params;
        m_layout = std::make_unique<Layout>(m_def, m_params, m_sink, m_progress, m_pageTotal);
        m_layout->start(first);
    }
    void row(const RowValues& record) override { m_layout->row(record); }
    void finish() override { m_result = m_layout->end(); }

    RunResult result() const { return m_result; }
    const TParams& params() const { return m_params; }

private:
    const Definition& m_def;
    PageSink* m_sink;
    Progress m_progress;
    int m_pageTotal;
    TParams m_params;
    std::unique_ptr<Layout> m_layout;
    RunResult m_result;
};


} // namespace Report
