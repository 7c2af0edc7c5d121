/*
 * Cuts one query result into PDFs, a new one wherever the delivery group's value changes from one
 * row to the next. The reading thread gathers a recipient's rows in m_job, and submit() moves the
 * job to a bounded queue from which worker threads lay it out and write it. Without native fonts
 * there are no workers and submit() writes the document itself. m_mutex guards the queue, the
 * flags, the first error and the finished files; a worker's error is thrown again in the reading
 * thread. The calls must come as start(), the rows, then finish(), which fills the list of files.
 */
#include "Burst.h"
#include "core/SafeFile.h"
#include "core/WorkerThread.h"
#include "reports/Layout.h"
#include "reports/PageSpool.h"
#include "reports/PdfFileSink.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace Report {

// Code "12" and name "São João" give "12-Sao-Joao.pdf": form D splits "ã" into "a" and a combining
// tilde, and the tilde is skipped below. Different recipients can get the same name here;
// BurstRows::open() tells them apart.
QString burstFileName(const QString& code, const QString& name)
{
    QString out;
    // Accents go (the letter stays), everything but ASCII letters and digits becomes one hyphen.
    const QString decomposed = (code.trimmed() + QStringLiteral(" ") + name.simplified()).normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // The test is on ASCII ranges because QChar's own letter test would also let through
        // letters such as "ß" or Cyrillic, which form D does not turn into ASCII.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (!out.endsWith(u'-') && !out.isEmpty())
            out += u'-';
    }
    while (out.endsWith(u'-'))
        out.chop(1);
    // A code and name without one ASCII letter or digit still need a file name.
    if (out.isEmpty())
        out = QStringLiteral("destinatario");
    // What is left is ASCII, so 100 characters are 100 bytes, and 104 with the extension.
    return out.left(100) + QStringLiteral(".pdf");
}

namespace {

// The rows of one run, cut at each change of the delivery group's value into documents of their own.
// Each recipient's rows are laid out and written by one of a few threads while this one reads on, a few
// recipients in flight at most, so that the documents' own costs (fonts, the file's sync) overlap.
class BurstRows final : public RowSink
{
public:
    BurstRows(const Definition& d, const Group& group, const QString& folder, BurstResult& result,
              const Progress& progress)
        : m_def(d), m_group(group), m_folder(folder), m_result(result), m_progress(progress),
          m_native(PdfFileSink::nativeFonts(d))
    {
        // "a + b" groups by two fields: a document ends when either of them changes.
        for (const QString& field : group.expression.split(u'+'))
            m_keyFields << field.trimmed();
        // One processor is left to the reading thread: 2 give one worker, 4 or more give three.
        // hardware_concurrency() may return 0 when it does not know, and the clamp makes that one
        // worker. Zero threads, for fonts that are not native, is what submit() takes as the sign
        // to write by itself.
        const int threads = m_native ? std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 3) : 0;
        for (int i = 0; i < threads; ++i)
            m_workers.emplace_back([this] { work(); });
    }
    ~BurstRows() override { stop(); }

    void start(const QSqlRecord& first, const TParams& params) override
    {
        // Set without the lock: workers read both only while writing a job, and jobs are queued
        // under m_mutex after this. So start() has to come before the first row().
        m_first = first;
        m_params = params;
        m_result.params = params;
    }
    void row(const RowValues& record) override
    {
        const QString key = keyOf(record);
        // Only neighbouring rows are compared, so the query must deliver a recipient's rows
        // together: the values A, A, B, A make three documents, two of them for A. The empty job
        // stands for "no document open yet", whatever m_key holds.
        if (m_job.rows.empty() || key != m_key) {
            submit();
            open(record, key);
        }
        m_job.rows.push_back(record);
        if (++m_rows % 256 == 0)
            report();
    }
    void finish() override
    {
        // The last recipient has no change of key after it to submit its rows.
        submit();
        {
            // Set under the lock, so that a worker between its test and its wait cannot miss the
            // notification and sleep on, which would hang the join below.
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_ready.notify_all();
        for (WorkerThread& t : m_workers)
            t.join();
        m_workers.clear();
        // A worker may have failed after the last submit(), so the error is looked at once more
        // when all have ended. From here on m_done is read without the lock, as no other thread is
        // left.
        rethrow();
        // The documents' data to disk in one sync, not one each (thousands of recipients): until it is
        // there nothing is reported written, and a sync that fails takes every document of the run away.
        if (const int error = syncFolder(m_folder)) {
            for (const auto& done : m_done)
                QFile::remove(done.second.path);
            throw EUserError(QStringLiteral("Não foi possível gravar os documentos em '%1': %2.")
                                 .arg(m_folder, systemErrorText(error)));
        }
        // Workers finish in any order: a short document 1 may be done before a long document 0.
        // The index brings back the order of the query; indexes are unique, so ties do not arise.
        std::sort(m_done.begin(), m_done.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [index, file] : m_done) {
            m_result.rows += file.rows;
            m_result.pages += file.pages;
            m_result.files.push_back(file);
        }
        // Brings the rows after the last multiple of 256 and the final page count to the caller.
        report();
    }

private:
    struct Job
    {
        // The document's place in the query's order, given by open().
        size_t index = 0;
        BurstFile file;
        std::vector<RowValues> rows;
    };
    // Limits the jobs waiting in m_queue, and with them the rows held in memory. Jobs that workers
    // have already taken come on top: with three workers, up to seven documents besides the one
    // being read.
    static constexpr size_t kInFlight = 4;

    QString field(const RowValues& record, const QString& name) const
    {
        // A group may leave a field such as the e-mail unset; its value is then empty, while a
        // name that the query lacks is an error.
        if (name.isEmpty())
            return {};
        const int column = m_first.indexOf(name);
        if (column < 0)
            throw EDefinitionError(QStringLiteral("O relatório \"%1\" é inválido: o campo \"%2\" do grupo de envio não "
                                                  "existe no resultado da consulta.")
                                       .arg(m_def.title, name));
        return record.value(column).toString();
    }
    QString keyOf(const RowValues& record) const
    {
        QString key;
        // The separator after each value keeps pairs apart that would otherwise join alike, such
        // as "1" and "23" against "12" and "3".
        for (const QString& f : m_keyFields)
            key += field(record, f) + QChar(0x1f);
        return key;
    }
    void open(const RowValues& record, const QString& key)
    {
        m_key = key;
        m_job = Job();
        m_job.index = m_count++;
        BurstFile& file = m_job.file;
        // The recipient's data come from the first row of the document; later rows are not looked
        // at for them.
        file.code = field(record, m_group.codeField).trimmed();
        file.name = field(record, m_group.nameField).trimmed();
        file.email = field(record, m_group.emailField).trimmed();
        file.period = field(record, m_group.periodField).trimmed();
        QString name = burstFileName(file.code, file.name);
        // Two recipients whose names fold alike keep files apart.
        for (int n = 2; m_names.count(name.toLower()); ++n)
            name = burstFileName(file.code, file.name).chopped(4) + QStringLiteral("-%1.pdf").arg(n);
        // Kept in lower case, as some file systems take "Ana.pdf" and "ana.pdf" for one file. A
        // second "12-Ana.pdf" becomes "12-Ana-2.pdf", a third "12-Ana-3.pdf".
        m_names.insert(name.toLower());
        file.path = QDir(m_folder).filePath(name);
    }
    void submit()
    {
        if (m_job.rows.empty())
            return;
        if (m_workers.empty()) {
            write(m_job);
            m_job = Job();
            return;
        }
        {
            std::unique_lock lock(m_mutex);
            // The reader waits here when the writers fall behind. The error is part of the
            // condition because failed workers leave, and then nobody would make room.
            m_room.wait(lock, [&] { return m_queue.size() < kInFlight || m_error; });
            if (!m_error)
                m_queue.push_back(std::move(m_job));
        }
        // A moved-from vector has no promised content, and row() relies on rows being empty after
        // a submit.
        m_job = Job();
        m_ready.notify_one();
        rethrow();
    }
    // One recipient's document, whole: "Página N de M" filled in by the PDF writer once its last page
    // is known; a font it cannot embed goes through a spool of the document's pages instead.
    void write(Job& job)
    {
        BurstFile file = job.file;
        RunResult r;
        if (m_native) {
            PdfFileSink sink(file.path, m_def);
            sink.deferSync();
            // The layout gets an empty Progress, as this may run in a worker; the caller's is
            // called in the reading thread by report().
            Layout layout(m_def, m_params, &sink, Progress{}, 0);
            layout.start(m_first);
            for (const RowValues& record : job.rows)
                layout.row(record);
            r = layout.end();
        } else {
            PageSpool spool(pageSizeInUnits(m_def));
            Layout layout(m_def, m_params, &spool, Progress{}, 0);
            layout.start(m_first);
            for (const RowValues& record : job.rows)
                layout.row(record);
            r = layout.end();
            PdfFileSink sink(file.path, m_def, PageSpool::resolution());
            sink.deferSync();
            spool.replay(sink);
        }
        file.rows = r.rows;
        file.pages = r.pages;
        // Taken only now, so that documents are laid out and written side by side. A document that
        // threw above does not reach m_done.
        const std::lock_guard lock(m_mutex);
        m_pages += r.pages;
        m_done.emplace_back(job.index, file);
    }
    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_queue.empty() || m_ended || m_error || m_stop; });
                // After m_ended the jobs still queued are written first; an error or a stop leaves
                // them.
                if (m_queue.empty() || m_error || m_stop)
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            try {
                write(job);
            } catch (...) {
                {
                    const std::lock_guard lock(m_mutex);
                    // The first error is kept, as later ones may only follow from it.
                    if (!m_error)
                        m_error = std::current_exception();
                }
                m_room.notify_all();
                m_ready.notify_all();
                return;
            }
        }
    }
    void rethrow()
    {
        std::exception_ptr error;
        {
            const std::lock_guard lock(m_mutex);
            error = m_error;
        }
        if (error) {
            // stop() takes m_mutex and joins workers that need it too, hence the copy of the error
            // made in a block of its own.
            stop();
            std::rethrow_exception(error);
        }
    }
    // The caller's progress, here in the reading thread (it may throw EAbort).
    void report()
    {
        int pages = 0;
        {
            const std::lock_guard lock(m_mutex);
            pages = m_pages;
        }
        if (m_progress)
            m_progress(m_rows, pages);
    }
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_ready.notify_all();
        m_room.notify_all();
        // Documents being written are finished first, as nothing interrupts write(). Clearing the
        // list lets the destructor call this again after rethrow() or finish().
        for (WorkerThread& t : m_workers)
            if (t.joinable())
                t.join();
        m_workers.clear();
    }

    const Definition& m_def;
    const Group& m_group;
    QString m_folder;
    BurstResult& m_result;
    Progress m_progress;
    bool m_native;
    QStringList m_keyFields;
    TParams m_params;
    QSqlRecord m_first; // names the columns of every row
    QString m_key;
    Job m_job;
    size_t m_count = 0;
    // Used by the reading thread alone, so without the lock, unlike m_pages.
    qint64 m_rows = 0;
    std::set<QString> m_names;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Job> m_queue;
    std::vector<std::pair<size_t, BurstFile>> m_done;
    int m_pages = 0;
    bool m_ended = false, m_stop = false;
    std::exception_ptr m_error;
    std::vector<WorkerThread> m_workers;
};

} // namespace

BurstResult burst(const Request& request, const QString& connectionName, const QString& folder,
                  const Progress& progress)
{
    const Definition& definition = request.definition;
    // Both checks come before the query, so that a report without the group or a folder that
    // cannot be made costs no run.
    const Group* group = definition.deliveryGroup();
    if (!group)
        throw EUserError(QStringLiteral("O relatório \"%1\" não tem grupo de envio: marque no designer o grupo cujos "
                                        "valores recebem cada um o seu documento.")
                             .arg(definition.title));
    if (!QDir().mkpath(folder))
        throw EUserError(QStringLiteral("Não foi possível criar a pasta '%1'.").arg(folder));
    // Declared before rows, which holds a reference to it and is destroyed first, joining its
    // workers also when readRows() throws.
    BurstResult result;
    BurstRows rows(definition, *group, folder, result, progress);
    readRows(request, connectionName, rows);
    return result;
}

} // namespace Report
