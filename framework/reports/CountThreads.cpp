#include "CountThreads.h"
#include "data/DBGeral.h"

#include <QSqlDatabase>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace Report {

CountThreads::CountThreads(const QString& connection) : m_connection(connection)
{
    const bool file = QSqlDatabase::database(connection, false).driverName() == QLatin1String("QSQLITE");
    m_size = std::clamp(QThread::idealThreadCount() / 2, 1, file ? 8 : 4);
}

void CountThreads::run(const std::vector<std::function<void(const QString&)>>& tasks)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto work = [&](const QString& connection) {
        for (size_t i = next++; i < tasks.size() && !failed; i = next++) {
            try {
                tasks[i](connection);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true; // the other parts take no further range
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int h = 1; h < m_size && static_cast<size_t>(h) < tasks.size(); ++h)
        helpers.emplace_back([&, name = QStringLiteral("%1_parte_%2").arg(m_connection).arg(h)] {
            try {
                DBGeral::openCopy(m_connection, name);
                DBGeral::mapReads(name);
            } catch (...) {
                DBGeral::close(name);
                return;
            }
            work(name);
            DBGeral::close(name);
        });
    work(m_connection);
    for (std::thread& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Report
