// Worker connections on each backend: a copy of the host's connection opened and used in a thread of
// its own, read-only and checked as the host's; a long statement on it stopped from the main thread
// ends as EAbort, never as a database error; the report's count is the number of rows it reads.
#include "TestDatabases.h"
#include "core/Errors.h"
#include "core/ListFormat.h"
#include "data/CancelHandle.h"
#include "data/DBGeral.h"
#include "data/SqlCatalog.h"
#include "data/TADOIBQuery.h"
#include "reports/BackgroundCount.h"
#include "reports/ReportCount.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using TestDatabases::Backend;
using namespace std::chrono_literals;

namespace {

const QString kHost = QStringLiteral("worker_host");

// A statement that would run for hours on each backend, reading only.
QString longStatement(Backend b)
{
    switch (b) {
    case Backend::SQLite:
        return QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < 1000000000000)"
                              " SELECT COUNT(*) FROM C");
    case Backend::PostgreSQL:
        return QStringLiteral("SELECT COUNT(*) FROM (SELECT generate_series(1::bigint, 1000000000000::bigint) AS X) G");
    case Backend::Firebird:
        return QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS A CROSS JOIN RDB$RELATIONS B CROSS JOIN RDB$FIELDS C"
                              " CROSS JOIN RDB$FIELDS D CROSS JOIN RDB$FIELDS E");
    }
    return {};
}

const TestDatabases::Database& database(Backend b)
{
    static std::map<Backend, TestDatabases::Database> made;
    if (!made.count(b))
        made[b] = TestDatabases::create(b, QStringLiteral("worker"), 300);
    return made[b];
}

// Whether the long statement is running on the server, seen from the admin's own connection. SQLite
// cannot tell: false.
bool seenRunning(Backend b)
{
    if (b == Backend::PostgreSQL)
        return TestDatabases::scalar(database(b), QStringLiteral(
                   "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'active'"
                   " AND usename = '%1'").arg(database(b).reader.user)) != QLatin1String("0");
    if (b == Backend::Firebird)
        return TestDatabases::scalar(database(b), QStringLiteral(
                   "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"
                   " AND MON$SQL_TEXT CONTAINING 'CROSS JOIN RDB$FIELDS E'")) != QLatin1String("0");
    return false;
}

// What a statement run on a worker's copy ended in.
QString runOn(const QString& connection, const QString& sql)
{
    try {
        TADOIBQuery q;
        q.setConnectionName(connection);
        q.SQL = QStringList{sql};
        q.Open();
        return QStringLiteral("valor %1").arg(q.currentRecord().value(0).toString());
    } catch (const EAbort&) {
        return QStringLiteral("interrompida");
    } catch (const EUserError& e) {
        return QStringLiteral("erro: ") + e.text();
    }
}

// A worker thread with its own copy of the host's connection: `before` runs on the copy after its cancel
// handle is published, then the statement.
class Worker
{
public:
    Worker(const QString& copy, const QString& sql, std::function<void(CancelHandle&)> before = {})
        : m_thread([this, copy, sql, before] {
              std::shared_ptr<CancelHandle> handle;
              try {
                  DBGeral::openCopy(kHost, copy);
                  handle = CancelHandle::of(copy);
              } catch (const EUserError& e) {
                  m_outcome = QStringLiteral("abrir: ") + e.text();
              }
              m_handle.set_value(handle);
              if (handle) {
                  if (before)
                      before(*handle);
                  m_outcome = runOn(copy, sql);
                  handle->release();
              }
              DBGeral::close(copy);
              m_done.set_value();
          })
    {
    }
    ~Worker()
    {
        if (!m_thread.joinable())
            return;
        // A test that stopped early still ends its statement.
        if (m_handleFuture.valid())
            m_handleFuture.wait();
        if (m_cancel)
            m_cancel->cancel();
        m_thread.join();
    }
    std::shared_ptr<CancelHandle> handle()
    {
        std::shared_ptr<CancelHandle> h = m_handleFuture.get();
        m_cancel = h;
        if (!h) {
            m_thread.join();
            ADD_FAILURE() << m_outcome.toStdString();
        }
        return h;
    }
    // Waits for the statement to end; a cancel that was lost fails the test instead of holding it for hours.
    QString outcome(const std::shared_ptr<CancelHandle>& handle)
    {
        if (m_doneFuture.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "the statement did not stop after cancel()";
            while (m_doneFuture.wait_for(1s) != std::future_status::ready)
                handle->cancel();
        }
        m_thread.join();
        return m_outcome;
    }

private:
    std::promise<std::shared_ptr<CancelHandle>> m_handle;
    std::future<std::shared_ptr<CancelHandle>> m_handleFuture = m_handle.get_future();
    std::promise<void> m_done;
    std::future<void> m_doneFuture = m_done.get_future();
    QString m_outcome;
    std::shared_ptr<CancelHandle> m_cancel;
    std::thread m_thread;
};

// The host's connection on the test's backend, open for the test.
template <class Param>
class OnHost : public ::testing::TestWithParam<Param>
{
protected:
    virtual Backend backend() const = 0;
    void SetUp() override
    {
        const QString why = TestDatabases::missing(backend());
        if (!why.isEmpty())
            GTEST_FAIL() << why.toStdString();
        DBGeral::open(database(backend()).reader, kHost);
    }
    void TearDown() override { DBGeral::close(kHost); }
};

class WorkerConnection : public OnHost<Backend>
{
protected:
    Backend backend() const override { return GetParam(); }
};

TEST_P(WorkerConnection, ALongStatementCancelledFromTheMainThreadEndsAsAbort)
{
    Worker worker(QStringLiteral("worker_cancel"), longStatement(GetParam()));
    const std::shared_ptr<CancelHandle> handle = worker.handle();
    ASSERT_TRUE(handle);
    if (GetParam() == Backend::SQLite) {
        std::this_thread::sleep_for(300ms);
    } else {
        for (int i = 0; i < 600 && !seenRunning(GetParam()); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(seenRunning(GetParam())) << "the long statement never started";
    }
    EXPECT_FALSE(handle->cancelled());
    handle->cancel();
    EXPECT_EQ(worker.outcome(handle).toStdString(), "interrompida");
    EXPECT_TRUE(handle->cancelled());
    handle->cancel(); // after release: nothing happens
}

TEST_P(WorkerConnection, ACancelBeforeTheStatementStartsIsNotLost)
{
    Worker worker(QStringLiteral("worker_early"), longStatement(GetParam()), [](CancelHandle& h) { h.cancel(); });
    const std::shared_ptr<CancelHandle> handle = worker.handle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(worker.outcome(handle).toStdString(), "interrompida");
}

// The connection outlives a cancelled statement: a new handle after release() reads as before, and the
// old handle cancels nothing any more.
TEST_P(WorkerConnection, TheCopyReadsAgainAfterACancelledStatement)
{
    std::shared_ptr<CancelHandle> old;
    Worker worker(QStringLiteral("worker_again"), QStringLiteral("SELECT COUNT(*) FROM REGIAO"),
                  [&, b = GetParam()](CancelHandle& h) {
                      h.cancel();
                      EXPECT_EQ(runOn(QStringLiteral("worker_again"), longStatement(b)).toStdString(), "interrompida");
                      h.release();
                      h.cancel();
                      std::shared_ptr<CancelHandle> fresh = CancelHandle::of(QStringLiteral("worker_again"));
                      EXPECT_NE(fresh.get(), &h);
                      EXPECT_FALSE(fresh->cancelled());
                      EXPECT_EQ(runOn(QStringLiteral("worker_again"), QStringLiteral("SELECT COUNT(*) FROM COMPRADOR"))
                                    .toStdString(),
                                "valor 14");
                      fresh->release();
                  });
    const std::shared_ptr<CancelHandle> handle = worker.handle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(worker.outcome(handle).toStdString(), "valor 9");
}

// The copy is read-only by itself: a write sent past the application's own guard is refused by the
// database (SQLite's read-only file, PostgreSQL's read-only session, Firebird's grants).
TEST_P(WorkerConnection, TheCopyCannotWrite)
{
    QString result;
    std::thread([&] {
        try {
            DBGeral::openCopy(kHost, QStringLiteral("worker_write"));
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("worker_write")));
            result = q.exec(QStringLiteral("INSERT INTO REGIAO VALUES ('ZZ', 'Escrita')")) ? QStringLiteral("escreveu")
                                                                                           : q.lastError().text();
        } catch (const EUserError& e) {
            result = QStringLiteral("escreveu"); // not opened: nothing was tried
            ADD_FAILURE() << e.text().toStdString();
        }
        DBGeral::close(QStringLiteral("worker_write"));
    }).join();
    EXPECT_NE(result, QStringLiteral("escreveu"));
    EXPECT_FALSE(result.isEmpty());
    EXPECT_EQ(TestDatabases::scalar(database(GetParam()), QStringLiteral("SELECT COUNT(*) FROM REGIAO WHERE CDREGIAO = 'ZZ'")),
              QStringLiteral("0"));
}

// A copy is checked when it opens, as the host's was: rights given to the login since then refuse it.
// (SQLite: the file's own read-only open is what is checked, TheCopyCannotWrite.)
class ServerCopy : public WorkerConnection
{
};

TEST_P(ServerCopy, IsCheckedAsTheHostsConnection)
{
    const Backend b = GetParam();
    const QString user = database(b).reader.user;
    TestDatabases::write(database(b), {QStringLiteral("GRANT INSERT ON REGIAO TO %1").arg(user)});
    QString refused;
    std::thread([&] {
        try {
            DBGeral::openCopy(kHost, QStringLiteral("worker_checked"));
        } catch (const EUserError& e) {
            refused = e.text();
        }
        DBGeral::close(QStringLiteral("worker_checked"));
    }).join();
    TestDatabases::write(database(b), {QStringLiteral("REVOKE INSERT ON REGIAO FROM %1").arg(user)});
    EXPECT_TRUE(refused.contains(QStringLiteral("pode alterar dados"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("INSERT em REGIAO"), Qt::CaseInsensitive) ||
                refused.contains(QStringLiteral("escrita em public.regiao")))
        << refused.toStdString();
    EXPECT_TRUE(DBGeral::isOpen(kHost));
}

INSTANTIATE_TEST_SUITE_P(Backends, WorkerConnection, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });
INSTANTIATE_TEST_SUITE_P(Servers, ServerCopy, ::testing::Values(Backend::Firebird, Backend::PostgreSQL),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

TEST(WorkerCopy, OnlyAConnectionTheSystemOpenedIsCopied)
{
    QString refused;
    try {
        DBGeral::openCopy(QStringLiteral("never_opened"), QStringLiteral("worker_none"));
    } catch (const EUserError& e) {
        refused = e.text();
    }
    EXPECT_TRUE(refused.contains(QStringLiteral("'never_opened' não foi aberta"))) << refused.toStdString();
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("worker_none")));
}

TEST(WorkerCopy, ACopyOfAFileThatIsGoneSaysSo)
{
    QTemporaryDir dir;
    const TestDatabases::Database& db = database(Backend::SQLite);
    DBGeral::ConnectionSettings moved = db.reader;
    moved.database = dir.filePath(QStringLiteral("copia.db"));
    ASSERT_TRUE(QFile::copy(db.reader.database, moved.database));
    DBGeral::open(moved, kHost);
    ASSERT_TRUE(QFile::remove(moved.database));
    QString refused;
    try {
        DBGeral::openCopy(kHost, QStringLiteral("worker_gone"));
    } catch (const EUserError& e) {
        refused = e.text();
    }
    DBGeral::close(kHost);
    EXPECT_TRUE(refused.contains(QStringLiteral("o banco de dados não existe"))) << refused.toStdString();
}

// ---- The report's count ---------------------------------------------------------------------

class Counting final : public Report::RowSink
{
public:
    void start(const QSqlRecord& first, const TParams&) override
    {
        m_supplier = first.indexOf(QStringLiteral("CDFORNEC"));
        m_registration = first.indexOf(QStringLiteral("NRINSCRICAO"));
    }
    void row(const RowValues& r) override
    {
        suppliers.insert(r.value(m_supplier).toString());
        if (!r.isNull(m_registration))
            registrations.insert(r.value(m_registration).toString());

    }
    void finish() override {}
    int m_supplier = -1, m_registration = -1;
    QSet<QString> suppliers;
    QSet<QString> registrations; // a null is no value: COUNT(DISTINCT) leaves it out
};

struct CountCase
{
    const char* name;
    QStringList regions;    // empty: all
    bool firstBuyer = false; // only the demo's first buyer
    QString productFrom, productTo;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

const CountCase kCounts[] = {
    {"AllRegions", {}, false, {}, {}},
    {"PickedRegions", {QStringLiteral("SUL"), QStringLiteral("SE")}, false, {}, {}},
    {"PickedBuyer", {}, true, {}, {}},
    {"ProductRange", {}, false, QStringLiteral("02"), QStringLiteral("04.ZZ")},
};

class ReportCount : public OnHost<std::tuple<CountCase, Backend>>
{
protected:
    Backend backend() const override { return std::get<1>(GetParam()); }

    Report::ParamFill fill() const
    {
        const CountCase& c = std::get<0>(GetParam());
        const QString regions = c.regions.isEmpty() ? QStringLiteral("T") : ListFormat::encode(c.regions);
        const QString buyers =
            c.firstBuyer ? ListFormat::encode({TestDatabases::scalar(database(backend()),
                                                                     QStringLiteral("SELECT MIN(CDCOMPRADOR) FROM PRODUTO"))})
                         : QStringLiteral("T");
        const bool range = !c.productFrom.isEmpty();
        const QString from = c.productFrom, to = c.productTo;
        return [=](TParams& params) {
            for (int i = 0; i < params.Count(); ++i) {
                TParam& p = params[i];
                const QString n = p.Name().toUpper();
                if (n.startsWith(QLatin1String("L_CDREGIAO")))
                    p.SetAsString(regions);
                else if (n.startsWith(QLatin1String("L_CDCOMPRADOR")))
                    p.SetAsString(buyers);
                else if (n == QLatin1String("P_TPRODUTO"))
                    p.SetAsString(range ? QStringLiteral(" ") : QStringLiteral("T"));
                else if (n == QLatin1String("P_CDPRODINI"))
                    p.SetAsString(from);
                else if (n == QLatin1String("P_CDPRODFIN"))
                    p.SetAsString(to);
                else if (n == QLatin1String("P_NIVEL"))
                    p.SetAsInteger(5);
                else if (n == QLatin1String("P_DTINI") || n == QLatin1String("P_DTFIN"))
                    p.SetAsDateTime(DateTime::EncodeDate(2024, 3, 1));
                else
                    p.SetAsString(QStringLiteral("0001"));
            }
        };
    }
};

TEST_P(ReportCount, CountsTheRowsAndSuppliersTheReportReads)
{
    const Report::Definition sup003 = Report::load(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    Counting read;
    const qint64 rows = Report::readRows(sup003, fill(), kHost, read);
    ASSERT_GT(rows, 0);
    const std::vector<qint64> counted =
        Report::countRows(Report::Request::build(sup003, fill(), kHost), kHost, {QStringLiteral("COUNT(*)"), QStringLiteral("COUNT(DISTINCT CDFORNEC)")});
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0], rows);
    EXPECT_EQ(counted[1], read.suppliers.size());
    // Two distinct columns at once, in any letter case: the groups of both.
    const std::vector<qint64> two = Report::countRows(Report::Request::build(sup003, fill(), kHost), kHost,
        {QStringLiteral("count(distinct NrInscricao)"), QStringLiteral("COUNT(*)"), QStringLiteral("COUNT(DISTINCT CDFORNEC)")});
    EXPECT_EQ(two, (std::vector<qint64>{read.registrations.size(), rows, read.suppliers.size()}));
    // Any other expression is an aggregate over the report's whole text.
    EXPECT_EQ(Report::countRows(Report::Request::build(sup003, fill(), kHost), kHost, {QStringLiteral("COUNT(NRINSCRICAO)"), QStringLiteral("COUNT(*)")})[1], rows);
    // The default is the row count alone.
    EXPECT_EQ(Report::countRows(Report::Request::build(sup003, fill(), kHost), kHost), std::vector<qint64>{rows});

    // The rows of each group, and the pages: the rows laid out whole, and from a sample (the query's own
    // text with a row limit in this database's words), which here holds every row.
    Report::GroupRows groups;
    Report::countRows(Report::Request::build(sup003, fill(), kHost), kHost, Report::groupExpressions(sup003), nullptr, &groups);
    qint64 grouped = 0;
    for (const auto& g : groups.rows)
        grouped += g.second;
    EXPECT_EQ(grouped, rows);
    EXPECT_EQ(static_cast<qsizetype>(groups.rows.size()),
              read.suppliers.size()); // a supplier is in one region
    const qint64 whole = Report::estimatePages(Report::Request::build(sup003, fill(), kHost), kHost, groups);
    const qint64 sampled = Report::estimatePages(Report::Request::build(sup003, fill(), kHost), kHost, groups, {}, 0);
    EXPECT_GT(whole, 0);
    EXPECT_LE(std::abs(sampled - whole), std::max<qint64>(1, whole / 20)) << sampled << " / " << whole;
}

INSTANTIATE_TEST_SUITE_P(Filters, ReportCount,
                         ::testing::Combine(::testing::ValuesIn(kCounts), ::testing::ValuesIn(TestDatabases::all())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    TestDatabases::name(std::get<1>(info.param)).toStdString();
                         });

// The count runs on a worker's copy as it runs on the host's connection.
TEST(ReportCountOnACopy, CountsInAThreadOfItsOwn)
{
    DBGeral::open(database(Backend::SQLite).reader, kHost);
    const Report::Definition sup003 = Report::load(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    const auto all = [](TParams& params) {
        for (int i = 0; i < params.Count(); ++i)
            params[i].SetAsString(params[i].Name().startsWith(QLatin1String("P_N")) ? QStringLiteral("5")
                                                                                   : QStringLiteral("T"));
    };
    const std::vector<qint64> here = Report::countRows(Report::Request::build(sup003, all, kHost), kHost);
    std::vector<qint64> there;
    std::thread([&] {
        try {
            DBGeral::openCopy(kHost, QStringLiteral("worker_count"));
            there = Report::countRows(Report::Request::build(sup003, all, QStringLiteral("worker_count")), QStringLiteral("worker_count"));
        } catch (const EUserError& e) {
            ADD_FAILURE() << e.text().toStdString();
        }
        DBGeral::close(QStringLiteral("worker_count"));
    }).join();
    DBGeral::close(kHost);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_GT(here[0], 0);
    EXPECT_EQ(there, here);
}

// ---- Counting in the background -------------------------------------------------------------

// A report whose query is the given text.
Report::Definition reportOf(const QString& sql)
{
    Report::Definition d;
    d.code = QStringLiteral("CONTA");
    d.title = QStringLiteral("Contagem");
    d.queries.push_back({QString(), sql});
    return d;
}

// The rows of the long statement, as a report's query reads them.
QString longRows(Backend b)
{
    switch (b) {
    case Backend::SQLite:
        return QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < 1000000000000)"
                              " SELECT X FROM C WHERE X > :MINIMO");
    case Backend::PostgreSQL:
        return QStringLiteral("SELECT generate_series(1::bigint, 1000000000000::bigint) AS X, CAST(:MINIMO AS INTEGER) AS M");
    case Backend::Firebird:
        return QStringLiteral("SELECT A.RDB$RELATION_ID FROM RDB$RELATIONS A CROSS JOIN RDB$RELATIONS B CROSS JOIN"
                              " RDB$FIELDS C CROSS JOIN RDB$FIELDS D CROSS JOIN RDB$FIELDS E"
                              " WHERE A.RDB$RELATION_ID > CAST(:MINIMO AS INTEGER)");
    }
    return {};
}

// A newer request while a long count runs on the worker's copy: the long one is stopped, and only the
// newer one's result is reported.
TEST_P(WorkerConnection, ABackgroundCountReportsOnlyTheLatestRequest)
{
    const Backend b = GetParam();
    Report::BackgroundCount count(kHost);
    QSignalSpy counted(&count, &Report::BackgroundCount::counted);
    QSignalSpy failed(&count, &Report::BackgroundCount::failed);
    const Report::Definition slow = reportOf(longRows(b));
    TParams params = Report::queryParams(slow, kHost);
    params.ParamByName(QStringLiteral("MINIMO")).SetAsInteger(0);
    count.request(slow, params, {QStringLiteral("COUNT(*)")});
    EXPECT_TRUE(count.busy());
    if (b == Backend::SQLite) {
        QTest::qWait(300);
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return seenRunning(b); }, 30000)) << "the long count never started";
    }
    const Report::Definition quick = reportOf(QStringLiteral("SELECT CDREGIAO FROM REGIAO"));
    count.request(quick, Report::queryParams(quick, kHost), {QStringLiteral("COUNT(*)"), QStringLiteral("COUNT(DISTINCT CDREGIAO)")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !count.busy(); }, 30000)) << "the long count was not stopped";
    QTest::qWait(50); // a late result of the long count would arrive here
    EXPECT_EQ(failed.size(), 0) << (failed.isEmpty() ? std::string() : failed[0][0].toString().toStdString());
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0][0].value<QList<qint64>>(), (QList<qint64>{9, 9}));
    if (b != Backend::SQLite) {
        EXPECT_FALSE(seenRunning(b));
    }
}

// A count that fails says why, once; the worker counts again at the next request.
TEST_P(WorkerConnection, ABackgroundCountThatFailsSaysWhy)
{
    Report::BackgroundCount count(kHost);
    QSignalSpy counted(&count, &Report::BackgroundCount::counted);
    QSignalSpy failed(&count, &Report::BackgroundCount::failed);
    const Report::Definition wrong = reportOf(QStringLiteral("SELECT NAO_EXISTE FROM REGIAO"));
    count.request(wrong, Report::queryParams(wrong, kHost), {QStringLiteral("COUNT(*)")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !count.busy(); }, 30000));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("o relatório CONTA"))) << failed[0][0].toString().toStdString();
    const Report::Definition right = reportOf(QStringLiteral("SELECT CDREGIAO FROM REGIAO"));
    count.request(right, Report::queryParams(right, kHost), {QStringLiteral("COUNT(*)")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !count.busy(); }, 30000));
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0][0].value<QList<qint64>>(), QList<qint64>{9});
}

// ---- What a count may leave out ---------------------------------------------------------------

// The keys and references the count leaves joins out by, as each database declares them: the schema's
// primary keys; its foreign keys only where the server enforces them (not SQLite), and never from a
// column that may be null.
TEST_P(WorkerConnection, TheCatalogSaysWhatTheSchemaDeclares)
{
    const SqlText::Catalog c = SqlCatalog::of(kHost);
    const auto list = [](std::initializer_list<const char*> names) {
        QStringList l;
        for (const char* n : names)
            l << QString::fromLatin1(n);
        return l;
    };
    EXPECT_TRUE(c.unique(QStringLiteral("ARVPROD"), list({"CDARVPROD"})));
    EXPECT_TRUE(c.unique(QStringLiteral("prodforn"), list({"CDPRODUTO", "CDFORNEC"})));
    EXPECT_FALSE(c.unique(QStringLiteral("PRODFORN"), list({"CDPRODUTO"})));
    EXPECT_FALSE(c.unique(QStringLiteral("NAO_EXISTE"), list({"X"})));
    EXPECT_TRUE(c.columns(QStringLiteral("FILIAL")).contains(QStringLiteral("NMFILIAL"), Qt::CaseInsensitive));
    EXPECT_TRUE(c.columns(QStringLiteral("NAO_EXISTE")).isEmpty());
    const bool enforced = GetParam() != Backend::SQLite;
    EXPECT_EQ(c.references(QStringLiteral("PRODFORN"), list({"CDPRODUTO"}), QStringLiteral("PRODUTO"), list({"CDPRODUTO"})),
              enforced);
    EXPECT_EQ(c.references(QStringLiteral("FORNECEDOR"), list({"CDREGIAO"}), QStringLiteral("REGIAO"), list({"CDREGIAO"})),
              enforced);
    EXPECT_FALSE(c.references(QStringLiteral("PRODUTO"), list({"CDCOMPRADOR"}), QStringLiteral("COMPRADOR"),
                              list({"CDOPERADOR"}))); // may be null
    EXPECT_FALSE(c.references(QStringLiteral("PRODFORN"), list({"CDFORNEC"}), QStringLiteral("PRODUTO"), list({"CDPRODUTO"})));
    EXPECT_EQ(SqlCatalog::singleKey(kHost, QStringLiteral("FORNECEDOR")).toUpper().toStdString(), "CDFORNEC");
    EXPECT_EQ(SqlCatalog::singleKey(kHost, QStringLiteral("PRODFORN")).toStdString(), "");
}

// Definitions whose joins a count could be tempted to leave out, each counted with every buyer
// (:TODOS = 'T', the bound condition that always holds) and with one buyer.
struct CutCase
{
    const char* name;
    const char* sql;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

const CutCase kCuts[] = {
    // PRODFORN's key is (CDFORNEC, CDPRODUTO): each product row is repeated once per supplier of it.
    {"LeftJoinNotOnAKey",
     "SELECT F.CDFORNEC, F.CDREGIAO, P.NMPRODUTO FROM FORNECEDOR F JOIN PRODFORN PF ON PF.CDFORNEC = F.CDFORNEC "
     "JOIN PRODUTO P ON P.CDPRODUTO = PF.CDPRODUTO LEFT JOIN PRODFORN O ON O.CDPRODUTO = P.CDPRODUTO "
     "WHERE F.IDATIVO = 'S' AND (CAST(:TODOS AS VARCHAR(1)) = 'T' OR P.CDCOMPRADOR = :COMPRADOR)"},
    // The counted region comes from a LEFT JOIN on REGIAO's key that leaves some suppliers without one:
    // the join the count would leave out if the region were not counted.
    {"GroupColumnInAJoinOnAKey",
     "SELECT F.CDFORNEC, R.CDREGIAO, A.NMARVPROD FROM FORNECEDOR F JOIN PRODFORN PF ON PF.CDFORNEC = F.CDFORNEC "
     "JOIN PRODUTO P ON P.CDPRODUTO = PF.CDPRODUTO LEFT JOIN REGIAO R ON R.CDREGIAO = F.CDREGIAO AND R.NMREGIAO > 'M' "
     "LEFT JOIN ARVPROD A ON A.CDARVPROD = P.CDARVPROD "
     "WHERE (CAST(:TODOS AS VARCHAR(1)) = 'T' OR P.CDCOMPRADOR = :COMPRADOR)"},
    // Driven by PRODFORN (a key of two columns: counted whole); PRODUTO joined on the key PRODFORN's
    // foreign key references, named only by the condition that holds with every buyer.
    {"InnerJoinOnAForeignKey",
     "SELECT PF.CDFORNEC, F.CDREGIAO, P.SGUNIDADE FROM PRODFORN PF JOIN FORNECEDOR F ON F.CDFORNEC = PF.CDFORNEC "
     "JOIN PRODUTO P ON P.CDPRODUTO = PF.CDPRODUTO "
     "WHERE F.IDATIVO = 'S' AND (CAST(:TODOS AS VARCHAR(1)) = 'T' OR P.CDCOMPRADOR = :COMPRADOR)"},
    // The same join with a condition of its own in the ON: it drops rows and stays.
    {"InnerJoinFilteredInItsOn",
     "SELECT F.CDFORNEC, F.CDREGIAO FROM FORNECEDOR F JOIN PRODFORN PF ON PF.CDFORNEC = F.CDFORNEC "
     "JOIN PRODUTO P ON P.CDPRODUTO = PF.CDPRODUTO AND P.CDCOMPRADOR = :COMPRADOR "
     "WHERE (CAST(:TODOS AS VARCHAR(1)) = 'T' OR F.IDATIVO = 'S')"},
};

class GroupsRead final : public Report::RowSink
{
public:
    void start(const QSqlRecord& first, const TParams&) override { m_first = first; }
    void row(const RowValues& r) override
    {
        ++rows;
        for (auto [column, set] : {std::pair{"CDFORNEC", &suppliers}, std::pair{"CDREGIAO", &regions}})
            if (const int c = m_first.indexOf(QString::fromLatin1(column)); !r.isNull(c))
                set->insert(r.value(c).toString());
    }
    QSqlRecord m_first;
    void finish() override {}
    qint64 rows = 0;
    QSet<QString> suppliers, regions;
};

class CountCuts : public OnHost<std::tuple<CutCase, bool, Backend>>
{
protected:
    Backend backend() const override { return std::get<2>(GetParam()); }
};

// The window's count (its worker, the parts at once) and the plain count both give the rows the
// report reads, and its suppliers and regions.
TEST_P(CountCuts, CountsWhatTheReportReads)
{
    const Report::Definition d = reportOf(QString::fromLatin1(std::get<0>(GetParam()).sql));
    TParams params = Report::queryParams(d, kHost);
    params.ParamByName(QStringLiteral("TODOS")).SetAsString(std::get<1>(GetParam()) ? QStringLiteral("T") : QStringLiteral("N"));
    params.ParamByName(QStringLiteral("COMPRADOR"))
        .SetAsString(TestDatabases::scalar(database(backend()), QStringLiteral("SELECT MIN(CDCOMPRADOR) FROM PRODUTO")));
    GroupsRead read;
    Report::readRows(Report::Request::withValues(d, params, kHost), kHost, read);
    ASSERT_GT(read.rows, 0);
    const QStringList expressions{QStringLiteral("COUNT(*)"), QStringLiteral("COUNT(DISTINCT CDFORNEC)"),
                                  QStringLiteral("COUNT(DISTINCT CDREGIAO)")};
    const QList<qint64> expected{read.rows, read.suppliers.size(), read.regions.size()};
    const std::vector<qint64> plain = Report::countRows(Report::Request::withValues(d, params, kHost), kHost, expressions);
    EXPECT_EQ(QList<qint64>(plain.begin(), plain.end()), expected);

    Report::BackgroundCount count(kHost);
    QSignalSpy counted(&count, &Report::BackgroundCount::counted);
    QSignalSpy failed(&count, &Report::BackgroundCount::failed);
    count.request(d, params, expressions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !count.busy(); }, 60000));
    ASSERT_EQ(failed.size(), 0) << failed[0][0].toString().toStdString();
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0][0].value<QList<qint64>>(), expected);
}

INSTANTIATE_TEST_SUITE_P(Definitions, CountCuts,
                         ::testing::Combine(::testing::ValuesIn(kCuts), ::testing::Bool(),
                                            ::testing::ValuesIn(TestDatabases::all())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_TodosOsCompradores_" : "_UmComprador_") +
                                    TestDatabases::name(std::get<2>(info.param)).toStdString();
                         });

} // namespace

// Where a cancel does not stop the statement (Firebird's server finishes a sort first; a PostgreSQL cancel
// that arrives before its statement is lost), abort() closes the copy's client side: the statement ends as
// cancelled and the copy reads no more.
class AbortOn : public ::testing::TestWithParam<Backend>
{
};

TEST_P(AbortOn, EndsTheStatementAsCancelledAndTheCopyReadsNoMore)
{
    const Backend b = GetParam();
    if (const QString why = TestDatabases::missing(b); !why.isEmpty())
        GTEST_FAIL() << why.toStdString();
    DBGeral::open(database(b).reader, kHost);
    const QString copy = QStringLiteral("worker_abort");
    std::promise<std::shared_ptr<CancelHandle>> handed;
    QString during, after;
    std::thread worker([&] {
        DBGeral::openCopy(kHost, copy);
        std::shared_ptr<CancelHandle> handle = CancelHandle::of(copy);
        handed.set_value(handle);
        during = runOn(copy, b == Backend::Firebird
                                 ? QStringLiteral("SELECT A.RDB$RELATION_NAME, E.RDB$FIELD_NAME FROM RDB$RELATIONS A"
                                                  " CROSS JOIN RDB$RELATIONS B CROSS JOIN RDB$FIELDS E ORDER BY 2, 1")
                                 : longStatement(b));
        handle->release();
        // A fresh handle is not cancelled: whatever fails now fails because the connection is gone (the
        // driver may already know it, and then no handle can be taken).
        try {
            std::shared_ptr<CancelHandle> fresh = CancelHandle::of(copy);
            after = runOn(copy, QStringLiteral("SELECT COUNT(*) FROM REGIAO"));
            fresh->release();
        } catch (const EUserError& e) {
            after = QStringLiteral("erro: ") + e.text();
        }
        DBGeral::close(copy);
    });
    const std::shared_ptr<CancelHandle> handle = handed.get_future().get();
    for (int i = 0; i < 600 && !seenRunning(b); ++i)
        std::this_thread::sleep_for(20ms);
    handle->abort();
    worker.join();
    DBGeral::close(kHost);
    EXPECT_EQ(during.toStdString(), "interrompida");
    EXPECT_TRUE(after.startsWith(QStringLiteral("erro: "))) << after.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, AbortOn, ::testing::Values(Backend::Firebird, Backend::PostgreSQL),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });
