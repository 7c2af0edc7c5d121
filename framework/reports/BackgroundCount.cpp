#include "BackgroundCount.h"
#include "ReportCount.h"
#include "core/Errors.h"
#include "data/CancelHandle.h"
#include "data/DBGeral.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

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
    bool stop = false;
    std::thread thread;

    // Under the mutex: stops the statement that runs for an older generation.
    void cancelRunning()
    {
        if (running)
            running->cancel();
    }
};

namespace {

// The worker: one copy of the connection, opened at the first count and kept for the next ones (a
// lost server closes it, the next count opens it again); a count at a time, the latest one asked.
void work(const std::shared_ptr<BackgroundCount::Shared>& s, QPointer<BackgroundCount> owner,
          const std::function<void(quint64, QList<qint64>, QString, bool)>& deliver)
{
    bool open = false;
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
                open = true;
            }
            std::shared_ptr<CancelHandle> handle = CancelHandle::of(s->copy);
            {
                std::lock_guard lock(s->mutex);
                s->running = handle;
                if (s->stop || s->latest != job.generation) // asked again before the handle was published
                    handle->cancel();
            }
            try {
                for (qint64 v : countRows(job.definition, paramsKept(job.values), s->copy, job.expressions))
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
