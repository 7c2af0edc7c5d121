#include "BackgroundRun.h"
#include "core/Errors.h"
#include "data/CancelHandle.h"
#include "data/DBGeral.h"
#include "reports/ReportCount.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QScopeGuard>
#include <chrono>
#include <thread>

namespace Report {
namespace {
QString workerConnection(const char* use)
{
    static std::atomic<int> next{0};
    return QStringLiteral("report-%1-%2").arg(QLatin1String(use)).arg(++next);
}

// Opens a copy of the source connection for this thread, takes its cancel handle and closes both when
// the job ends, whatever way.
class WorkerConnection
{
public:
    WorkerConnection(const QString& source, const char* use, std::mutex& mutex, std::shared_ptr<CancelHandle>& slot)
        : m_name(workerConnection(use)), m_mutex(mutex), m_slot(slot)
    {
        DBGeral::openCopy(source, m_name);
        try {
            auto handle = CancelHandle::of(m_name);
            const std::lock_guard lock(m_mutex);
            m_slot = std::move(handle);
        } catch (...) {
            DBGeral::close(m_name);
            throw;
        }
    }
    ~WorkerConnection()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_slot)
                m_slot->release();
            m_slot.reset();
        }
        DBGeral::close(m_name);
    }
    QString name() const { return m_name; }

private:
    QString m_name;
    std::mutex& m_mutex;
    std::shared_ptr<CancelHandle>& m_slot;
};
} // namespace

BackgroundRun::BackgroundRun(const QString& sourceConnection, QObject* parent)
    : QObject(parent), m_source(sourceConnection)
{
}

BackgroundRun::~BackgroundRun()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    if (m_counter.joinable())
        m_counter.join();
}

void BackgroundRun::start(Job job)
{
    m_running = true;
    m_thread = std::thread([this, job = std::move(job)] {
        try {
            if (m_cancelled)
                throw EAbort();
            const auto opened = qScopeGuard([this] { runOpened(); });
            const WorkerConnection connection(m_source, "run", m_mutex, m_runHandle);
            runOpened();
            if (m_cancelled) // cancelled before the handle was there to stop the statement
                throw EAbort();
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
            m_rows = job(connection.name(), progress);
            if (m_cancelled)
                throw EAbort();
        } catch (...) {
            // A statement stopped by cancel() fails as the database says; the run was cancelled.
            m_error = m_cancelled ? std::make_exception_ptr(EAbort()) : std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_thread.joinable())
                    m_thread.join();
                {
                    // The total is of no use once the run ended.
                    m_ended = true;
                    const std::lock_guard lock(m_mutex);
                    if (m_countHandle)
                        m_countHandle->cancel();
                }
                m_running = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void BackgroundRun::countAlongside(const Definition& definition, const TParams& values)
{
    m_counter = std::thread([this, definition, values] {
        try {
            // The run's connection first: on a server at its connection limit the total is what goes
            // without, never the run.
            {
                std::unique_lock lock(m_mutex);
                m_opened.wait(lock, [this] { return m_runOpened || m_cancelled || m_ended; });
            }
            if (m_cancelled || m_ended)
                return;
            const WorkerConnection connection(m_source, "count", m_mutex, m_countHandle);
            if (m_cancelled || m_ended)
                return;
            const std::vector<qint64> counts = countRows(definition, paramsKept(values), connection.name());
            if (!counts.empty() && !m_cancelled && !m_ended)
                emit counted(counts.front());
        } catch (...) {
            // Without a total the progress shows rows and pages only.
        }
    });
}

void BackgroundRun::runOpened()
{
    {
        const std::lock_guard lock(m_mutex);
        m_runOpened = true;
    }
    m_opened.notify_all();
}

void BackgroundRun::cancel()
{
    m_cancelled = true;
    m_opened.notify_all();
    const std::lock_guard lock(m_mutex);
    if (m_runHandle)
        m_runHandle->cancel();
    if (m_countHandle)
        m_countHandle->cancel();
    // The run's connections are its own copies: a statement that has not stopped shortly after the
    // cancel (a Firebird sort) loses its connection rather than keep the user waiting. A handle the
    // run has released by then makes this a no-op.
    std::thread([handles = std::vector<std::shared_ptr<CancelHandle>>{m_runHandle, m_countHandle}] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (const auto& handle : handles)
            if (handle)
                handle->abort();
    }).detach();
}

qint64 BackgroundRun::result() const
{
    if (m_error)
        std::rethrow_exception(m_error);
    return m_rows;
}

} // namespace Report
