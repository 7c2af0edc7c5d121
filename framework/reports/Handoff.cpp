/*
 * Runs an inner row sink in a second thread, fed through a bounded queue of row batches. The
 * reading thread calls start, then row for each record, then finish; filled batches reach work()
 * through m_queue and come back through m_spent once laid out. An exception in work() is kept in
 * m_error and rethrown by the next hand() or by finish().
 */
#include "Handoff.h"
#include "core/Errors.h"

namespace Report {

Handoff::Handoff(RowSink& inner, const Progress& progress, std::shared_ptr<HandoffCounts> counts)
    : m_inner(inner), m_progress(progress), m_counts(std::move(counts))
{
    m_batch.reserve(kBatch);
}

Handoff::~Handoff()
{
    stop();
}

Progress Handoff::counting(const std::shared_ptr<HandoffCounts>& counts)
{
    // Throwing from the inner sink's own progress call lets a stop take effect in the middle of a
    // batch.
    return [counts](qint64 rows, int pages) {
        counts->rows = rows;
        counts->pages = pages;
        if (counts->stop)
            throw EAbort();
    };
}

void Handoff::start(const QSqlRecord& first, const TParams& params)
{
    m_first = first;
    m_params = params;
    m_thread = WorkerThread([this] { work(); });
}

void Handoff::row(const RowValues& row)
{
    m_batch.push_back(row);
    if (m_batch.size() >= kBatch)
        hand();
}

void Handoff::finish()
{
    // The last, partly filled batch must be queued before m_ended is set, since work() leaves its
    // loop on an empty queue.
    hand();
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_ready.notify_all();
    m_thread.join();
    if (m_error)
        std::rethrow_exception(m_error);
    if (m_progress)
        m_progress(m_counts->rows, m_counts->pages);
}

void Handoff::hand()
{
    if (!m_batch.empty()) {
        std::vector<std::vector<RowValues>> spent;
        std::unique_lock lock(m_mutex);
        // At most 4 batches of 256 rows, 1024 in all, wait here; m_done also ends the wait,
        // because after a failure nothing empties the queue.
        m_room.wait(lock, [&] { return m_queue.size() < kInFlight || m_done; });
        if (!m_done) {
            m_queue.push_back(std::move(m_batch));
            spent.swap(m_spent);
        }
        lock.unlock();
        m_ready.notify_one();
        // The rows laid out die here, in the thread that made them: their memory goes back to this
        // thread's own heap instead of to another thread's through its lock.
        m_batch = spent.empty() ? std::vector<RowValues>() : std::move(spent.back());
        m_batch.clear();
        m_batch.reserve(kBatch);
    }
    std::exception_ptr error;
    {
        const std::lock_guard lock(m_mutex);
        error = m_error;
    }
    if (error) {
        // Once joined, the thread is no longer joinable, so stop() in the destructor returns at
        // once.
        m_thread.join();
        std::rethrow_exception(error);
    }
    if (m_progress)
        m_progress(m_counts->rows, m_counts->pages);
}

void Handoff::work()
{
    try {
        m_inner.start(m_first, m_params);
        m_first = QSqlRecord();
        for (;;) {
            std::vector<RowValues> batch;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_queue.empty() || m_ended || m_counts->stop; });
                if (m_counts->stop)
                    throw EAbort();
                // Woken with nothing queued means m_ended: batches handed over earlier are laid
                // out first.
                if (m_queue.empty())
                    break;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            for (const RowValues& r : batch)
                m_inner.row(r);
            const std::lock_guard lock(m_mutex);
            m_spent.push_back(std::move(batch));
        }
        m_inner.finish();
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_error = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_queue.clear();
    }
    m_room.notify_all();
}

void Handoff::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex so that work() cannot miss the wake-up between testing its condition
        // and sleeping.
        m_counts->stop = true;
    }
    m_ready.notify_all();
    m_thread.join();
}

} // namespace Report
