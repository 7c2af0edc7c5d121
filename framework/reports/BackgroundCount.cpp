#include "BackgroundCount.h"
#include "core/Errors.h"
#include "core/WorkerThread.h"
#include "reports/ReportCount.h"
#include "reports/WorkerConnection.h"

#include <QMetaObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace Report {

namespace {
struct Job
{
    quint64 generation = 0;
    Request request;
    QStringList expressions;
    bool estimate = false;
};
} // namespace

struct BackgroundCount::Shared
{
    QString source;
    QString copy;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> pending;
    quint64 latest = 0;                 // the generation whose result is wanted
    std::shared_ptr<CancelSet> running; // the statements of the count that runs, its parts' too
    bool stop = false;
    WorkerThread thread;

    // Under the mutex: stops the statements that run for an older generation.
    void cancelRunning()
    {
        if (running)
            running->cancel();
    }
};

namespace {

// The parts of a split count at the same time: one on the worker's own connection, the others each on
// a copy opened when the count starts and closed when it ends, so that nothing but the work that runs
// holds a connection of the server. A copy the server refuses (its connection limit reached) leaves its
// ranges to the others: a count goes on with fewer parts, on the worker's connection at the least.
class Parts final : public CountParts
{
public:
    Parts(std::shared_ptr<BackgroundCount::Shared> shared, std::shared_ptr<CancelSet> cancels, int size)
        : m_s(std::move(shared)), m_cancels(std::move(cancels)), m_size(size)
    {
    }
    int size() const override { return m_size; }

    void run(const std::vector<std::function<void(const QString&)>>& tasks) override
    {
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::exception_ptr failure;
        const auto work = [&](const QString& connection) {
            for (size_t i = next++; i < tasks.size(); i = next++) {
                {
                    std::lock_guard lock(mutex);
                    if (failure) // a part failed: the others are not counted
                        continue;
                }
                try {
                    tasks[i](connection);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure) {
                        failure = std::current_exception();
                        m_cancels->cancel(); // the other parts need not end
                    }
                }
            }
        };
        std::vector<WorkerThread> helpers;
        for (int h = 1; h < m_size && static_cast<size_t>(h) < tasks.size(); ++h)
            helpers.emplace_back([&, name = QStringLiteral("%1_parte_%2").arg(m_s->copy).arg(h)] {
                std::optional<WorkerConnection> connection;
                try {
                    connection.emplace(m_s->copy, name, *m_cancels, true);
                } catch (...) {
                    return; // refused: the others count its ranges
                }
                work(name);
            });
        work(m_s->copy);
        for (WorkerThread& t : helpers)
            t.join();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    std::shared_ptr<BackgroundCount::Shared> m_s;
    std::shared_ptr<CancelSet> m_cancels;
    int m_size;
};

// Parts at once on two thirds of the processors, at most ten: a short burst that leaves the rest of the
// machine to the others. On a server each part is a connection kept while the window lives, and the
// server's connection limit is shared by every user: at most four there.
int partsToRun(const QString& connection)
{
    const bool file = QSqlDatabase::database(connection, false).driverName() == QLatin1String("QSQLITE");
    return std::clamp(QThread::idealThreadCount() * 2 / 3, 1, file ? 10 : 4);
}

constexpr int kOpenAttempts = 20;

// The worker: a count at a time, the latest one asked, on a copy of the connection opened for that count
// and closed when it ends: an idle window holds no connection of its own.
void work(const std::shared_ptr<BackgroundCount::Shared>& s, QPointer<BackgroundCount> owner,
          const std::function<void(quint64, QList<qint64>, qint64, QString, bool, bool)>& deliver)
{
    for (;;) {
        Job job;
        std::shared_ptr<CancelSet> cancels = std::make_shared<CancelSet>();
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->stop || s->pending.has_value(); });
            if (s->stop)
                break;
            job = std::move(*s->pending);
            s->pending.reset();
            s->running = cancels; // a newer request cancels it from here on
        }
        QList<qint64> values;
        qint64 pages = -1;
        QString error;
        bool aborted = false;
        const auto stale = [&] {
            std::lock_guard lock(s->mutex);
            return s->stop || s->latest != job.generation;
        };
        try {
            // A server at its connection limit (other windows counting or printing) gives one back soon:
            // the count waits for it a few seconds, as long as it is still the one asked.
            const WorkerConnection connection(s->source, s->copy, *cancels, true, [&](int attempt) {
                if (attempt == kOpenAttempts)
                    return false;
                std::unique_lock lock(s->mutex);
                if (s->wake.wait_for(lock, std::chrono::milliseconds(250),
                                     [&] { return s->stop || s->latest != job.generation; }))
                    throw EAbort();
                return true;
            });
            Parts parts(s, cancels, partsToRun(s->copy));
            QStringList expressions = job.expressions;
            if (job.estimate)
                expressions += groupExpressions(job.request.definition);
            GroupRows groups;
            const std::vector<qint64> counted =
                countRows(job.request, s->copy, expressions,
                          parts.size() > 1 ? &parts : nullptr, job.estimate ? &groups : nullptr);
            for (qsizetype i = 0; i < job.expressions.size() && i < static_cast<qsizetype>(counted.size());
                 ++i)
                values << counted[static_cast<size_t>(i)];
            if (job.estimate && !stale()) {
                // The numbers first; the pages, which take the layout's time, follow.
                QMetaObject::invokeMethod(
                    owner.data(), [=] { deliver(job.generation, values, -1, QString(), false, false); },
                    Qt::QueuedConnection);
                try {
                    pages = estimatePages(job.request, s->copy, groups, stale);
                } catch (const EAbort&) {
                    throw;
                } catch (const EUserError&) {
                    pages = -1; // the count stands; the pages are not said
                }
            }
        } catch (const EAbort&) {
            aborted = true;
        } catch (const EUserError& e) {
            error = e.text();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            owner.data(), [=] { deliver(job.generation, values, pages, error, aborted, true); },
            Qt::QueuedConnection);
    }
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

void BackgroundCount::request(const Definition& definition, const TParams& values,
                              const QStringList& expressions, bool estimate)
{
    const quint64 generation = ++m_generation;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->latest = generation;
        m_shared->pending =
            Job{generation, Request::withValues(definition, values, m_shared->source), expressions, estimate};
        m_shared->cancelRunning();
        if (!m_shared->thread.joinable()) {
            QPointer<BackgroundCount> self(this);
            m_shared->thread = WorkerThread([shared = m_shared, self] {
                work(shared, self,
                     [self](quint64 g, const QList<qint64>& v, qint64 p, const QString& e, bool a, bool last) {
                         if (self)
                             self->deliver(g, v, p, e, a, last);
                     });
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

void BackgroundCount::deliver(quint64 generation, const QList<qint64>& values, qint64 pages,
                              const QString& error, bool aborted, bool last)
{
    if (generation != m_generation)
        return; // asked again since: the newer request's result follows
    if (!last) {
        emit counted(values, -1); // the pages follow
        return;
    }
    m_busy = false;
    if (aborted)
        return;
    if (error.isEmpty())
        emit counted(values, pages);
    else
        emit failed(error);
}

} // namespace Report
