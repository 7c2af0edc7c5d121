#pragma once
#include "core/WorkerThread.h"
#include "reports/ReportEngine.h"

#include <QSqlRecord>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace Report {

// What the layout thread of a Handoff has done, for the thread that reads.
struct HandoffCounts
{
    std::atomic<qint64> rows{0};
    std::atomic<int> pages{0};
    std::atomic<bool> stop{false};
};

// Rows read in this thread (the connection's) and laid out in another, so that the database's fetching
// and the layout and drawing run side by side. Rows go over in batches, a few in flight, so memory stays
// flat. The caller's progress is called here after each batch (it may throw EAbort); the layout's own
// progress only counts. A failure of either side ends both and is rethrown here.
class Handoff final : public RowSink
{
public:
    Handoff(RowSink& inner, const Progress& progress, std::shared_ptr<HandoffCounts> counts);
    ~Handoff() override;

    // The progress the layout is given.
    static Progress counting(const std::shared_ptr<HandoffCounts>& counts);

    void start(const QSqlRecord& first, const TParams& params) override;
    void row(const RowValues& row) override;
    void finish() override;

private:
    static constexpr size_t kBatch = 256, kInFlight = 4;

    void hand();
    void work();
    // Ends the layout thread (a run that failed or was cancelled while reading).
    void stop();

    RowSink& m_inner;
    Progress m_progress;
    std::shared_ptr<HandoffCounts> m_counts;
    QSqlRecord m_first;
    TParams m_params;
    std::vector<RowValues> m_batch;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<std::vector<RowValues>> m_queue;
    std::vector<std::vector<RowValues>> m_spent; // laid out, to be freed by the reading thread
    bool m_ended = false, m_done = false;
    std::exception_ptr m_error;
    WorkerThread m_thread;
};

} // namespace Report
