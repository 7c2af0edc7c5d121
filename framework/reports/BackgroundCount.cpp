#include "BackgroundCount.h"
#include "ReportCount.h"
#include "core/Errors.h"
#include "data/CancelHandle.h"
#include "data/DBGeral.h"

#include <QMetaObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Report {

namespace {
struct Job
{
    quint64 generation = 0;
    Definition definition;
    TParams values;
    QStringList expressions;
};
} // namespace

struct BackgroundCount::Shared
{
    QString source;
    QString copy;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> pending;
    quint64 latest = 0;                    // the generation whose result is wanted
    std::shared_ptr<CancelHandle> running; // the statement's handle while one runs
    std::vector<std::shared_ptr<CancelHandle>> parts; // the handles of the parts that run
    bool stop = false;
    std::thread thread;

    // Under the mutex: stops the statements that run for an older generation.
    void cancelRunning()
    {
        if (running)
            running->cancel();
        for (const auto& p : parts)
            p->cancel();
    }
};

namespace {

// The threads that count the parts of a split count, each on a copy of its own of the worker's
// connection, opened at its first part and kept for the next ones (closed after a database error).
class Helpers final : public CountParts
{
public:
    Helpers(std::shared_ptr<BackgroundCount::Shared> shared, int count) : m_s(std::move(shared))
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] { serve(QStringLiteral("%1_parte_%2").arg(m_s->copy).arg(i + 1)); });
    }
    ~Helpers() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    int size() const override { return static_cast<int>(m_threads.size()); }
    void setGeneration(quint64 generation) { m_generation = generation; }

    void run(const std::vector<std::function<void(const QString&)>>& tasks) override
    {
        std::unique_lock lock(m_mutex);
        m_tasks = &tasks;
        m_next = 0;
        m_left = tasks.size();
        m_failure = nullptr;
        m_wake.notify_all();
        m_done.wait(lock, [&] { return m_left == 0; });
        m_tasks = nullptr;
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void serve(const QString& name)
    {
        bool open = false;
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || (m_tasks && m_next < m_tasks->size()); });
                if (m_stop)
                    break;
                index = m_next++;
                if (m_failure) { // a part failed: the others are not counted
                    if (--m_left == 0)
                        m_done.notify_all();
                    continue;
                }
            }
            std::exception_ptr failure;
            try {
                if (!open) {
                    DBGeral::openCopy(m_s->copy, name);
                    DBGeral::mapReads(name);
                    open = true;
                }
                const std::shared_ptr<CancelHandle> handle = CancelHandle::of(name);
                {
                    std::lock_guard lock(m_s->mutex);
                    m_s->parts.push_back(handle);
                    if (m_s->stop || m_s->latest != m_generation)
                        handle->cancel();
                }
                try {
                    (*m_tasks)[index](name);
                } catch (...) {
                    failure = std::current_exception();
                }
                {
                    std::lock_guard lock(m_s->mutex);
                    std::erase(m_s->parts, handle);
                }
                handle->release();
                if (failure)
                    std::rethrow_exception(failure);
            } catch (const EDatabaseError&) {
                failure = std::current_exception();
                DBGeral::close(name);
                open = false;
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(m_mutex);
            if (failure && !m_failure) {
                m_failure = failure;
                std::lock_guard shared(m_s->mutex);
                for (const auto& p : m_s->parts) // the other parts need not end
                    p->cancel();
            }
            if (--m_left == 0)
                m_done.notify_all();
        }
        DBGeral::close(name);
    }

    std::shared_ptr<BackgroundCount::Shared> m_s;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::vector<std::function<void(const QString&)>>* m_tasks = nullptr;
    size_t m_next = 0, m_left = 0;
    std::exception_ptr m_failure;
    bool m_stop = false;
    std::atomic<quint64> m_generation{0};
};

// Parts at once on two thirds of the processors, at most ten: a short burst that leaves the rest of the
// machine to the others. On a server each part is a connection kept while the window lives, and the
// server's connection limit is shared by every user: at most four there.
int partsToRun(const QString& connection)
{
    const bool file = QSqlDatabase::database(connection, false).driverName() == QLatin1String("QSQLITE");
    return std::clamp(QThread::idealThreadCount() * 2 / 3, 1, file ? 10 : 4);
}

// The worker: one copy of the connection, opened at the first count and kept for the next ones (a
// lost server closes it, the next count opens it again); a count at a time, the latest one asked.
void work(const std::shared_ptr<BackgroundCount::Shared>& s, QPointer<BackgroundCount> owner,
          const std::function<void(quint64, QList<qint64>, QString, bool)>& deliver)
{
    bool open = false;
    std::unique_ptr<Helpers> helpers;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->stop || s->pending.has_value(); });
            if (s->stop)
                break;
            job = std::move(*s->pending);
            s->pending.reset();
        }
        QList<qint64> values;
        QString error;
        bool aborted = false;
        try {
            if (!open) {
                DBGeral::openCopy(s->source, s->copy);
                DBGeral::mapReads(s->copy);
                open = true;
            }
            std::shared_ptr<CancelHandle> handle = CancelHandle::of(s->copy);
            {
                std::lock_guard lock(s->mutex);
                s->running = handle;
                if (s->stop || s->latest != job.generation) // asked again before the handle was published
                    handle->cancel();
            }
            if (const int parts = partsToRun(s->copy); !helpers && parts > 1)
                helpers = std::make_unique<Helpers>(s, parts);
            if (helpers)
                helpers->setGeneration(job.generation);
            try {
                for (qint64 v : countRows(job.definition, paramsKept(job.values), s->copy, job.expressions, helpers.get()))
                    values << v;
            } catch (...) {
                std::lock_guard lock(s->mutex);
                s->running.reset();
                handle->release();
                throw;
            }
            std::lock_guard lock(s->mutex);
            s->running.reset();
            handle->release();
        } catch (const EAbort&) {
            aborted = true;
        } catch (const EDatabaseError& e) {
            error = e.text();
            DBGeral::close(s->copy);
            open = false;
        } catch (const EUserError& e) {
            error = e.text();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            owner.data(), [=] { deliver(job.generation, values, error, aborted); }, Qt::QueuedConnection);
    }
    helpers.reset(); // their copies close before the worker's
    DBGeral::close(s->copy);
}

} // namespace

BackgroundCount::BackgroundCount(const QString& sourceConnection, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    static std::atomic<int> counter{0};
    m_shared->source = sourceConnection;
    m_shared->copy = QStringLiteral("%1_contagem_%2").arg(sourceConnection).arg(++counter);
}

BackgroundCount::~BackgroundCount()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->pending.reset();
        m_shared->cancelRunning();
    }
    m_shared->wake.notify_all();
    if (m_shared->thread.joinable())
        m_shared->thread.join();
}

void BackgroundCount::request(const Definition& definition, const TParams& values, const QStringList& expressions)
{
    const quint64 generation = ++m_generation;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->latest = generation;
        m_shared->pending = Job{generation, definition, values, expressions};
        m_shared->cancelRunning();
        if (!m_shared->thread.joinable()) {
            QPointer<BackgroundCount> self(this);
            m_shared->thread = std::thread(work, m_shared, self,
                                           [self](quint64 g, const QList<qint64>& v, const QString& e, bool a) {
                                               if (self)
                                                   self->deliver(g, v, e, a);
                                           });
        }
    }
    m_busy = true;
    m_shared->wake.notify_all();
}

void BackgroundCount::cancel()
{
    const quint64 generation = ++m_generation;
    std::lock_guard lock(m_shared->mutex);
    m_shared->latest = generation;
    m_shared->pending.reset();
    m_shared->cancelRunning();
    m_busy = false;
}

void BackgroundCount::deliver(quint64 generation, const QList<qint64>& values, const QString& error, bool aborted)
{
    if (generation != m_generation)
        return; // asked again since: the newer request's result follows
    m_busy = false;
    if (aborted)
        return;
    if (error.isEmpty())
        emit counted(values);
    else
        emit failed(error);
}

} // namespace Report
