#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CancelHandle;

namespace Report {

// The statements of one job's connections, stopped together from any thread: the GUI thread cancels a
// job without knowing which copies it has opened yet.
class FRAMEWORK_EXPORT CancelSet
{
public:
    // A connection's handle, cancelled at once when the set already is.
    void add(const std::shared_ptr<CancelHandle>& handle);
    void remove(const std::shared_ptr<CancelHandle>& handle);
    // Every handle in the set, and each one added later.
    void cancel();
    // For the handles still in the set once a cancel did not stop them (CancelHandle::abort).
    void abort();
    bool cancelled() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CancelHandle>> m_handles;
    bool m_cancelled = false;
};

// A read-only copy of a connection, opened in the thread that uses it with its cancel handle in the
// job's set, both given back when it goes out of scope, whatever way: the one place a job's
// connection is opened.
class FRAMEWORK_EXPORT WorkerConnection
{
public:
    // refused: called with the attempt's number when the server refuses the copy (its connection
    // limit); it waits and returns true for another attempt, false to give up (the refusal is thrown),
    // or throws. Without it the refusal throws.
    // mapReads: SQLite reads the file through a memory map (DBGeral::mapReads).
    WorkerConnection(const QString& source, const QString& name, CancelSet& cancels, bool mapReads = false,
                     const std::function<bool(int attempt)>& refused = {});
    ~WorkerConnection();
    WorkerConnection(const WorkerConnection&) = delete;
    WorkerConnection& operator=(const WorkerConnection&) = delete;

    QString name() const { return m_name; }
    // A name no other copy of this process has: "<prefix>-<n>".
    static QString uniqueName(const QString& prefix);

private:
    QString m_name;
    CancelSet& m_cancels;
    std::shared_ptr<CancelHandle> m_handle;
};

} // namespace Report
