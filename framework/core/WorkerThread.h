#pragma once
#include "FrameworkExport.h"

#include <functional>
#include <thread>

// The one way the report pipe starts a thread: always joined, never detached, so that no work outlives
// the object that started it (a thread still running at exit leaks what it holds and may touch freed
// state). The work must not throw: a job keeps its error for the thread that waits on it.
class FRAMEWORK_EXPORT WorkerThread
{
public:
    WorkerThread() = default;
    explicit WorkerThread(std::function<void()> work);
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    ~WorkerThread(); // joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool joinable() const { return m_thread.joinable(); }
    void join();

private:
    std::thread m_thread;
};
