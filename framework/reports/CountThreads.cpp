/*
 * Runs a list of counting tasks on several connections at once. The calling thread works on the
 * given connection and helper threads on copies of it, all drawing from one shared index, so a
 * slow task holds up only its own thread. The first failure cancels the rest and is thrown in the
 * caller after the helpers have ended.
 */
#include "CountThreads.h"
#include "core/WorkerThread.h"
#include "data/SqlDialect.h"
#include "reports/WorkerConnection.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace Report {

namespace {
int partsToRun(const QString& connection)
{
    // With 12 processors, 8 parts on a SQLite file but 4 on a server; with 2, one part.
    const bool file = SqlDialects::ofConnection(connection) == SqlDialect::SQLite;
    return std::clamp(QThread::idealThreadCount() * 2 / 3, 1, file ? 10 : 4);
}
} // namespace

CountThreads::CountThreads(const QString& connection, std::shared_ptr<CancelSet> cancels, int size)
    : m_connection(connection), m_cancels(std::move(cancels)), m_size(size > 0 ? size : partsToRun(connection))
{
}

CountThreads::CountThreads(const QString& connection) : CountThreads(connection, std::make_shared<CancelSet>())
{
}

void CountThreads::run(const std::vector<std::function<void(const QString&)>>& tasks)
{
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto work = [&](const QString& connection) {
        // The atomic increment hands each index to one thread. After a failure the remaining
        // indexes are drawn and skipped.
        for (size_t i = next++; i < tasks.size(); i = next++) {
            {
                std::lock_guard lock(mutex);
                if (failure) // a part failed: the others are not counted
                    continue;
            }
            try {
                tasks[i](connection);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) {
                    failure = std::current_exception();
                    m_cancels->cancel(); // the other parts need not end
                }
            }
        }
    };
    std::vector<WorkerThread> helpers;
    // The caller counts as one part, so 3 tasks at size 4 start two helpers.
    for (int h = 1; h < m_size && static_cast<size_t>(h) < tasks.size(); ++h)
        helpers.emplace_back([&, name = QStringLiteral("%1_parte_%2").arg(m_connection).arg(h)] {
            std::optional<WorkerConnection> connection;
            try {
                connection.emplace(m_connection, name, *m_cancels, true);
            } catch (...) {
                return; // refused: the others count its ranges
            }
            work(name);
        });
    work(m_connection);
    for (WorkerThread& t : helpers)
        t.join();
    // Read without the lock, as the helpers are joined.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Report
