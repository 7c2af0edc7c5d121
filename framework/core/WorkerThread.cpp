/*
 * Runs a function on a std::thread and waits for it before the handle is destroyed or overwritten.
 */
#include "WorkerThread.h"

WorkerThread::WorkerThread(std::function<void()> work) : m_thread(std::move(work)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept
{
    if (this != &other) {
        // Assigning to a std::thread that is still joinable would end the program through
        // std::terminate.
        join();
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

WorkerThread::~WorkerThread()
{
    join();
}

void WorkerThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}
