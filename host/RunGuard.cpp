/*
 * A detached watchdog thread waits for a stop signal or the deadline and then ends the process
 * from its own side, so the main thread need not cooperate. The main thread feeds it through two
 * shared values: the output file's identity, under a mutex, and the settled status, an atomic.
 * Signals must be blocked before the watchdog starts, and the output registered before the run
 * writes it.
 */
#include "RunGuard.h"
#include "HostOptions.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

struct Output
{
    QByteArray path;
    bool existed = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

std::mutex g_mutex;
Output g_output;
// -1 means the run has no outcome yet; a value from 0 up is the exit status to use.
std::atomic<int> g_settled{-1};

void say(const QByteArray& text)
{
    // write(2), not stdio: the main thread may hold the stream's lock when it is stopped.
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, static_cast<size_t>(left));
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0) {
            // write() may take only part of the text, so the rest goes in the next round.
            p += n;
            left -= n;
        }
    }
}

// Removes the output when this run made it: absent before, or replaced since (a new inode).
void removeOutput()
{
    std::lock_guard lock(g_mutex);
    if (g_output.path.isEmpty())
        return;
    struct stat st
    {
    };
    if (::stat(g_output.path.constData(), &st) != 0)
        return;
    // A file seen at first as inode 10 and still inode 10 is kept; if it is now inode 11, this run
    // replaced it and it goes.
    if (!g_output.existed || st.st_dev != g_output.dev || st.st_ino != g_output.ino)
        ::unlink(g_output.path.constData());
}

[[noreturn]] void end(const QByteArray& message)
{
    const int settled = g_settled.load();
    // _exit() runs no exit handlers or static destructors, which could wait on whatever the main
    // thread holds.
    if (settled >= 0)
        ::_exit(settled);
    // Removal comes before the message, so a blocked stderr cannot delay it.
    removeOutput();
    say(message);
    ::_exit(ExitStatus::Failure);
}

} // namespace

namespace RunGuard {

void blockSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void start(int timeoutSeconds)
{
    const QByteArray onTerm =
        QStringLiteral("Execução interrompida pelo sinal SIGTERM; nenhum arquivo foi gravado.\n")
            .toLocal8Bit();
    const QByteArray onInt =
        QStringLiteral("Execução interrompida pelo sinal SIGINT; nenhum arquivo foi gravado.\n")
            .toLocal8Bit();
    const QByteArray onTimeout =
        QStringLiteral("Tempo limite de %1 s excedido: execução interrompida; nenhum arquivo foi gravado.\n")
            .arg(timeoutSeconds)
            .toLocal8Bit();
    // The messages are captured by copy because the thread outlives this call.
    std::thread([=] {
        const sigset_t set = stopSignals();
        timespec deadline{};
        // The monotonic clock keeps the limit right when the system time is changed.
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutSeconds;
        for (;;) {
            int sig = -1;
            if (timeoutSeconds > 0) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
                // Borrows a second: deadline 100.2 s less now 99.5 s gives 1 s and -300000000 ns,
                // which becomes 0 s and 700000000 ns.
                if (left.tv_nsec < 0) {
                    left.tv_nsec += 1000000000L;
                    --left.tv_sec;
                }
                if (left.tv_sec < 0)
                    end(onTimeout);
                sig = sigtimedwait(&set, nullptr, &left);
                // Any other failure, such as EINTR, leaves sig at -1 and the loop waits again for
                // the time still left.
                if (sig < 0 && errno == EAGAIN)
                    end(onTimeout);
            } else {
                sig = sigwaitinfo(&set, nullptr);
            }
            if (sig == SIGTERM)
                end(onTerm);
            if (sig == SIGINT)
                end(onInt);
        }
    }).detach();
}

void setOutput(const QString& path)
{
    Output output;
    output.path = QFile::encodeName(path);
    struct stat st
    {
    };
    // The identity is taken at this call, so a file the run has already created would count as
    // there before.
    if (!output.path.isEmpty() && ::stat(output.path.constData(), &st) == 0) {
        output.existed = true;
        output.dev = st.st_dev;
        output.ino = st.st_ino;
    }
    std::lock_guard lock(g_mutex);
    g_output = output;
}

void settle(int status)
{
    g_settled.store(status);
}

} // namespace RunGuard
