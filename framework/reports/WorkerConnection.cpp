/*
 * Opens a job's copy of a connection and ties its cancel handle to the job's CancelSet for as long
 * as the copy lives. The set's mutex guards the handles and the cancelled flag together, so a
 * handle added during a cancel is either reached by the loop or cancelled by add().
 */
#include "WorkerConnection.h"
#include "core/Errors.h"
#include "data/CancelHandle.h"
#include "data/DBGeral.h"

#include <atomic>

namespace Report {

void CancelSet::add(const std::shared_ptr<CancelHandle>& handle)
{
    const std::lock_guard lock(m_mutex);
    m_handles.push_back(handle);
    if (m_cancelled) // cancelled before the handle was there to stop the statement
        handle->cancel();
}

void CancelSet::remove(const std::shared_ptr<CancelHandle>& handle)
{
    const std::lock_guard lock(m_mutex);
    std::erase(m_handles, handle);
}

void CancelSet::cancel()
{
    // Held while the handles are called: remove() waits for it, so no handle is released in the
    // middle of a cancel.
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    for (const auto& handle : m_handles)
        handle->cancel();
}

void CancelSet::abort()
{
    const std::lock_guard lock(m_mutex);
    for (const auto& handle : m_handles)
        handle->abort();
}

bool CancelSet::cancelled() const
{
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

WorkerConnection::WorkerConnection(const QString& source, const QString& name, CancelSet& cancels,
                                   bool mapReads, const std::function<bool(int)>& refused)
    : m_name(name), m_cancels(cancels)
{
    for (int attempt = 1;; ++attempt) {
        try {
            DBGeral::openCopy(source, m_name);
            break;
        } catch (const EUserError&) {
            // The name is given back before the next attempt opens a copy under it again.
            DBGeral::close(m_name);
            if (!refused || !refused(attempt))
                throw;
        }
    }
    try {
        if (mapReads)
            DBGeral::mapReads(m_name);
        m_handle = CancelHandle::of(m_name);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the opened copy is closed here.
        DBGeral::close(m_name);
        throw;
    }
    m_cancels.add(m_handle);
}

WorkerConnection::~WorkerConnection()
{
    m_cancels.remove(m_handle); // no cancel reaches it from here on: it may be released
    m_handle->release();
    DBGeral::close(m_name);
}

QString WorkerConnection::uniqueName(const QString& prefix)
{
    // Atomic because workers ask for names from several threads; one counter serves every prefix.
    static std::atomic<int> next{0};
    return QStringLiteral("%1-%2").arg(prefix).arg(++next);
}

} // namespace Report
