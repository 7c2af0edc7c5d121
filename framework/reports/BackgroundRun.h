#pragma once
#include "FrameworkExport.h"
#include "reports/ReportEngine.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CancelHandle;

namespace Report {

// A report job in a worker thread of its own, on a read-only copy of a connection opened there: the GUI
// thread stays free. Progress and the end arrive as queued signals in the thread that owns this object.
class FRAMEWORK_EXPORT BackgroundRun : public QObject
{
    Q_OBJECT
public:
    // Runs in the worker with the name of the worker's connection; returns the rows it read (0: none).
    // progress is throttled, and throws EAbort once the run is cancelled.
    using Job = std::function<qint64(const QString& connection, const Progress& progress)>;

    explicit BackgroundRun(const QString& sourceConnection, QObject* parent = nullptr);
    // Cancels what still runs and waits for it.
    ~BackgroundRun() override;

    void start(Job job);
    // Counts the query's rows alongside, on a second connection: counted() then gives the total.
    void countAlongside(const Definition& definition, const TParams& values);
    // From the GUI thread, at any moment: stops the statement running (CancelHandle) and the layout.
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    bool running() const { return m_running; }
    // After finished(): the rows, or the job's error again (EAbort when it was cancelled).
    qint64 result() const;

signals:
    void progressed(qint64 rows, int pages);
    void counted(qint64 total);
    void finished();

private:
    QString m_source;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_ended{false}; // the count is of no use any more
    bool m_running = false;
    qint64 m_rows = 0;
    std::exception_ptr m_error;
    void runOpened();   // the run's connection is open (or will never be): the count may open its own
    std::mutex m_mutex; // the cancel handles, m_runOpened
    std::condition_variable m_opened;
    bool m_runOpened = false;
    std::shared_ptr<CancelHandle> m_runHandle, m_countHandle;
    std::thread m_thread, m_counter;
};

} // namespace Report
