#include "ReportWorker.h"
#include "core/Errors.h"
#include "reports/ReportCount.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTimer>
#include <chrono>

namespace Report {
namespace {
// A statement that has not stopped this long after a cancel (a Firebird sort) loses its connection
// rather than keep the user waiting: the job's connections are its own copies.
constexpr std::chrono::milliseconds kAbortAfter{500};
} // namespace

Worker::Worker(Request request, const QString& sourceConnection, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_source(sourceConnection)
{
}

Worker::~Worker()
{
    cancel();
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kAbortAfter, [this] { return m_jobEnded || !m_thread.joinable(); })) {
            lock.unlock();
            m_cancels.abort();
        }
    }
    m_thread.join();
    m_counter.join();
}

void Worker::start(Job job, Alongside alongside)
{
    m_running = true;
    m_thread = WorkerThread([this, job = std::move(job)] { work(job); });
    if (alongside == Alongside::Count)
        m_counter = WorkerThread([this] { count(); });
}

void Worker::work(const Job& job)
{
    try {
        if (m_cancelled)
            throw EAbort();
        const auto openedAnyway = qScopeGuard([this] { opened(); });
        const WorkerConnection connection(
            m_source, WorkerConnection::uniqueName(QStringLiteral("report-run")), m_cancels);
        opened();
        QElapsedTimer since;
        since.start();
        qint64 lastRows = -1;
        const Progress progress = [&](qint64 rows, int pages) {
            if (m_cancelled)
                throw EAbort();
            // The first row, then at most every 100 ms: the GUI thread repaints no faster.
            if (lastRows < 0 || since.elapsed() >= 100) {
                lastRows = rows;
                since.restart();
                emit progressed(rows, pages);
            }
        };
        m_rows = job(m_request, connection.name(), progress);
        if (m_cancelled)
            throw EAbort();
    } catch (...) {
        // A statement stopped by cancel() fails as the database says; the job was cancelled.
        m_error = m_cancelled ? std::make_exception_ptr(EAbort()) : std::current_exception();
    }
    ended();
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_thread.join();
            // The total is of no use once the job ended.
            m_ended = true;
            m_cancels.cancel();
            m_running = false;
            emit finished();
        },
        Qt::QueuedConnection);
}

void Worker::count()
{
    try {
        // The job's connection first: on a server at its connection limit the total is what goes
        // without, never the job.
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_opened || m_cancelled || m_ended; });
        }
        if (m_cancelled || m_ended)
            return;
        const WorkerConnection connection(
            m_source, WorkerConnection::uniqueName(QStringLiteral("report-count")), m_cancels);
        if (m_cancelled || m_ended)
            return;
        const std::vector<qint64> counts = countRows(m_request, connection.name());
        if (!counts.empty() && !m_cancelled && !m_ended)
            emit counted(counts.front());
    } catch (...) {
        // Without a total the progress shows rows and pages only.
    }
}

void Worker::opened()
{
    {
        const std::lock_guard lock(m_mutex);
        m_opened = true;
    }
    m_changed.notify_all();
}

void Worker::ended()
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobEnded = true;
    }
    m_changed.notify_all();
}

void Worker::cancel()
{
    m_cancelled = true;
    m_changed.notify_all();
    m_cancels.cancel();
    // The timer belongs to this object's thread, also when a job's own thread cancels it.
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(kAbortAfter, this, [this] { m_cancels.abort(); }); },
        Qt::AutoConnection);
}

qint64 Worker::result() const
{
    if (m_error)
        std::rethrow_exception(m_error);
    return m_rows;
}

} // namespace Report
