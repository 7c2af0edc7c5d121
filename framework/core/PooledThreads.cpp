#include "PooledThreads.h"

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Whether a thread of this process still bears the name Qt gives the threads of its pool.
bool poolThreadLeft()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // it has just ended
        char name[32] = {};
        const ssize_t n = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (n > 0 && std::strncmp(name, "Thread (pooled)", 15) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(tasks);
    return found;
}

} // namespace

namespace PooledThreads {

void awaitEnd()
{
    // Bounded: an exit never hangs on a pool thread stuck in a call of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (poolThreadLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace PooledThreads
