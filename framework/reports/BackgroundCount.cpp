#include "BackgroundCount.h"
#include "core/Errors.h"
#include "core/WorkerThread.h"
#include "reports/CountThreads.h"
#include "reports/MailAddress.h"
#include "reports/ReportCount.h"
#include "reports/WorkerConnection.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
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

// The delivery group's recipients among the counted groups, and those of them with no valid e-mail
// address (the ones a send lists and skips); -1 when the count gave no groups with both fields.
std::pair<qint64, qint64> deliveryCounts(const GroupRows& groups, const Group& delivery)
{
    const auto at = [&](const QString& field) {
        for (qsizetype c = 0; c < groups.columns.size(); ++c)
            if (groups.columns[c].compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return qsizetype(-1);
    };
    const qsizetype code = at(delivery.codeField), email = at(delivery.emailField);
    if (code < 0 || email < 0)
        return {-1, -1};
    QSet<QString> all, reachable;
    for (const auto& [values, rows] : groups.rows) {
        if (rows <= 0)
            continue;
        all.insert(values[code]);
        if (MailAddress::valid(values[email].trimmed()))
            reachable.insert(values[code]);
    }
    return {all.size(), all.size() - reachable.size()};
}

constexpr int kOpenAttempts = 20;

// The worker: a count at a time, the latest one asked, on a copy of the connection opened for that count
// and closed when it ends: an idle window holds no connection of its own.
void work(const std::shared_ptr<BackgroundCount::Shared>& s, QPointer<BackgroundCount> owner,
          const std::function<void(quint64, QList<qint64>, qint64, QString, QString, bool, bool)>& deliver)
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
        QString error, detail;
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
            CountThreads parts(s->copy, cancels);
            QStringList expressions = job.expressions;
            if (job.estimate)
                expressions += groupExpressions(job.request.definition);
            // Who would receive a request: the delivery group's codes, and their addresses, counted too.
            const Group* delivery = job.estimate ? job.request.definition.deliveryGroup() : nullptr;
            if (delivery && (delivery->codeField.isEmpty() || delivery->emailField.isEmpty()))
                delivery = nullptr;
            const QStringList printed = expressions;
            if (delivery)
                for (const QString& field : {delivery->codeField, delivery->emailField})
                    if (const QString e = QStringLiteral("COUNT(DISTINCT %1)").arg(field); !expressions.contains(e, Qt::CaseInsensitive))
                        expressions << e;
            GroupRows groups;
            std::vector<qint64> counted;
            try {
                counted = countRows(job.request, s->copy, expressions, parts.size() > 1 ? &parts : nullptr,
                                    job.estimate ? &groups : nullptr);
            } catch (const EUserError& e) {
                // A delivery field the query does not return spoils only the recipients' part: the print
                // does not need it (and the send names it).
                const QString said = e.sentence() + u'\n' + e.detail();
                if (!delivery || expressions == printed ||
                    !(said.contains(delivery->codeField, Qt::CaseInsensitive) ||
                      said.contains(delivery->emailField, Qt::CaseInsensitive)))
                    throw;
                delivery = nullptr;
                groups = GroupRows();
                counted = countRows(job.request, s->copy, printed, parts.size() > 1 ? &parts : nullptr,
                                    job.estimate ? &groups : nullptr);
            }
            for (qsizetype i = 0; i < job.expressions.size() && i < static_cast<qsizetype>(counted.size());
                 ++i)
                values << counted[static_cast<size_t>(i)];
            if (delivery && values.size() == job.expressions.size()) {
                const auto [recipients, withoutAddress] = deliveryCounts(groups, *delivery);
                if (recipients >= 0)
                    values << recipients << withoutAddress;
            }
            if (job.estimate && !stale()) {
                // The numbers first; the pages, which take the layout's time, follow.
                QMetaObject::invokeMethod(
                    owner.data(), [=] { deliver(job.generation, values, -1, QString(), QString(), false, false); },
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
            error = e.sentence();
            detail = e.detail();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            owner.data(), [=] { deliver(job.generation, values, pages, error, detail, aborted, true); },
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
    request(Request::withValues(definition, values, m_shared->source), expressions, estimate);
}

void BackgroundCount::request(const Request& request, const QStringList& expressions, bool estimate)
{
    const quint64 generation = ++m_generation;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->latest = generation;
        m_shared->pending =
            Job{generation, request, expressions, estimate};
        m_shared->cancelRunning();
        if (!m_shared->thread.joinable()) {
            QPointer<BackgroundCount> self(this);
            m_shared->thread = WorkerThread([shared = m_shared, self] {
                work(shared, self,
                     [self](quint64 g, const QList<qint64>& v, qint64 p, const QString& e, const QString& d, bool a,
                          bool last) {
                         if (self)
                             self->deliver(g, v, p, e, d, a, last);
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
                              const QString& error, const QString& detail, bool aborted, bool last)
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
        emit failed(error, detail);
}

} // namespace Report
