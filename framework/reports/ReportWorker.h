#pragma once
#include "FrameworkExport.h"
#include "core/WorkerThread.h"
#include "reports/ReportEngine.h"
#include "reports/WorkerConnection.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace Report {

// The worker of one report request: its job (print, preview, export) runs in a thread of its own on a
// read-only copy of the source connection opened there, with its cancel handle, and the count alongside
// on a second copy; the GUI thread stays free. Progress and the end arrive as queued signals in the
// thread that owns this object.
class FRAMEWORK_EXPORT Worker : public QObject
{
    Q_OBJECT
public:
    // Runs in the worker with the name of the worker's connection; returns the rows it read (0: none).
    // progress is throttled, and throws EAbort once the run is cancelled.
    using Job =
        std::function<qint64(const Request& request, const QString& connection, const Progress& progress)>;
    // What runs beside the job: the request's rows counted (counted() then gives the total), for a
    // progress that shows the share done. Nothing when no one sees the progress.
    enum class Alongside { Nothing, Count };

    Worker(Request request, const QString& sourceConnection, QObject* parent = nullptr);
    // Cancels what still runs and waits for it.
    ~Worker() override;

    const Request& request() const { return m_request; }
    void start(Job job, Alongside alongside = Alongside::Nothing);
    // From the GUI thread, at any moment: stops the statements running (CancelHandle) and the layout.
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    bool running() const { return m_running; }
    // Whether the count alongside was started.
    bool counting() const { return m_counter.joinable(); }
    // After finished(): the rows, or the job's error again (EAbort when it was cancelled).
    qint64 result() const;

signals:
    void progressed(qint64 rows, int pages);
    void counted(qint64 total);
    void finished();

private:
    void work(const Job& job);
    void count();
    void opened(); // the job's connection is open (or will never be): the count may open its own
    void ended();

    const Request m_request;
    QString m_source;
    CancelSet m_cancels;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_ended{false}; // the count is of no use any more
    bool m_running = false;
    qint64 m_rows = 0;
    std::exception_ptr m_error;
    std::mutex m_mutex; // m_opened, m_jobEnded
    std::condition_variable m_changed;
    bool m_opened = false, m_jobEnded = false;
    WorkerThread m_thread, m_counter; // last: joined before the rest goes
};

} // namespace Report
