// How a query's rows are read on SQLite and PostgreSQL below the driver's own reading: every value the same
// as the driver gives it (its type, null or not, its text), as records and as values alone, also where a
// value repeats from the row before, turns null or comes back; a fetch that fails amid the rows (the
// session ended by the server, the database's error on a row) is an error, never the end of the rows; a
// cancel amid the rows ends in EAbort.
#include "TestDatabases.h"
#include "core/Errors.h"
#include "data/CancelHandle.h"
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using TestDatabases::Backend;

namespace {

const QString kConnection = QStringLiteral("linhas");
const Backend kBackends[] = {Backend::SQLite, Backend::PostgreSQL};

// Rows where values repeat, turn null and come back, an empty text after a null, accents, a leap day.
const QStringList kRows = {
    QStringLiteral("(1, 'Ação', 1.5, DATE '2024-03-01', TIMESTAMP '2024-03-01 10:00:00', 0.1)"),
    QStringLiteral("(2, 'Ação', 1.5, DATE '2024-03-01', NULL, 0.1)"),
    QStringLiteral("(3, NULL, NULL, NULL, NULL, NULL)"),
    QStringLiteral("(4, NULL, 2.25, DATE '2024-02-29', TIMESTAMP '2024-02-29 23:59:59', -3.5)"),
    QStringLiteral("(5, '', 2.25, DATE '2024-02-29', TIMESTAMP '2024-02-29 23:59:59', -3.5)"),
    QStringLiteral("(6, 'São Paulo – Zé \"d''Ávila\"', 0, DATE '1999-12-31', TIMESTAMP '2000-01-01 00:00:00', 1e300)"),
    QStringLiteral("(7, 'São Paulo – Zé \"d''Ávila\"', 0, DATE '1999-12-31', TIMESTAMP '2000-01-01 00:00:00', 1e300)"),
    QStringLiteral("(8, 'Ação', 1.5, NULL, NULL, 0.1)"),
};

const QString kSelect = QStringLiteral(
    "SELECT N, TEXTO, VALOR, DIA, MOMENTO, REAL_, 'constante' AS K, N * 2 AS DOBRO FROM LEITURA ORDER BY N");

const TestDatabases::Database& database(Backend b)
{
    static std::map<Backend, TestDatabases::Database> made;
    if (const auto it = made.find(b); it != made.end())
        return it->second;
    TestDatabases::Database db = TestDatabases::create(b, QStringLiteral("linhas"), 5);
    const bool sqlite = b == Backend::SQLite;
    QStringList statements{QStringLiteral("CREATE TABLE LEITURA (N INTEGER, TEXTO VARCHAR(60), VALOR NUMERIC(12,3), "
                                          "DIA DATE, MOMENTO TIMESTAMP, REAL_ DOUBLE PRECISION)")};
    for (QString row : kRows) {
        if (sqlite) // SQLite keeps dates and moments as their texts
            row.replace(QLatin1String("DATE '"), QLatin1String("'")).replace(QLatin1String("TIMESTAMP '"), QLatin1String("'"));
        statements << QStringLiteral("INSERT INTO LEITURA VALUES ") + row;
    }
    if (!sqlite)
        statements << QStringLiteral("GRANT SELECT ON LEITURA TO %1").arg(db.reader.user);
    TestDatabases::write(db, statements);
    return made.emplace(b, db).first->second;
}

std::string backendName(Backend b)
{
    return TestDatabases::name(b).toStdString();
}

// A value as a test compares it: its type, whether null, its text.
std::string shown(const QVariant& v)
{
    return std::string(v.metaType().name() ? v.metaType().name() : "?") + (v.isNull() ? " nulo " : " ") +
           v.toString().toStdString();
}

class Rows : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(GetParam()); !why.isEmpty())
            FAIL() << why.toStdString();
        DBGeral::open(database(GetParam()).reader, kConnection);
    }
    void TearDown() override { DBGeral::close(kConnection); }
};

TEST_P(Rows, EveryValueAsTheDriverGivesIt)
{
    std::vector<std::vector<std::string>> byDriver, read;
    {
        QSqlQuery plain(QSqlDatabase::database(kConnection));
        plain.setForwardOnly(true);
        ASSERT_TRUE(plain.exec(kSelect));
        while (plain.next()) {
            byDriver.emplace_back();
            const QSqlRecord r = plain.record();
            for (int i = 0; i < r.count(); ++i)
                byDriver.back().push_back(r.fieldName(i).toUpper().toStdString() + "=" + shown(r.value(i)));
        }
    }
    ASSERT_EQ(byDriver.size(), static_cast<size_t>(kRows.size()));
    std::vector<QSqlRecord> held; // rows kept while the next ones are read, as a report's layout keeps them
    TADOIBQuery q;
    q.setConnectionName(kConnection);
    q.setStreamedOrder(true);
    q.SQL << kSelect;
    for (q.Open(); !q.Eof(); q.Next())
        held.push_back(q.currentRecord());
    for (const QSqlRecord& r : held) {
        read.emplace_back();
        for (int i = 0; i < r.count(); ++i)
            read.back().push_back(r.fieldName(i).toUpper().toStdString() + "=" + shown(r.value(i)));
    }
    ASSERT_EQ(read.size(), byDriver.size());
    for (size_t row = 0; row < read.size(); ++row)
        EXPECT_EQ(read[row], byDriver[row]) << "linha " << row + 1;
    // The same rows as values alone, as a report reads them.
    TADOIBQuery values;
    values.setConnectionName(kConnection);
    values.setStreamedOrder(true);
    values.SQL << kSelect;
    values.Open();
    const QSqlRecord fields = values.currentRecord();
    std::vector<std::vector<std::string>> asValues;
    const qint64 count = values.readValues([&](const RowValues& r) {
        asValues.emplace_back();
        for (int i = 0; i < r.count(); ++i)
            asValues.back().push_back(fields.fieldName(i).toUpper().toStdString() + "=" + shown(r.value(i)));
    });
    EXPECT_EQ(count, static_cast<qint64>(byDriver.size()));
    EXPECT_FALSE(values.Active()) << "read to its end, the query holds no statement";
    ASSERT_EQ(asValues.size(), byDriver.size());
    for (size_t row = 0; row < asValues.size(); ++row)
        EXPECT_EQ(asValues[row], byDriver[row]) << "linha " << row + 1 << " (valores)";
    // The values themselves, not only as the driver gives them.
    EXPECT_EQ(held[0].value(1).toString().toStdString(), "Ação");
    EXPECT_TRUE(held[2].value(1).isNull());
    EXPECT_FALSE(held[4].value(1).isNull());
    EXPECT_EQ(held[4].value(1).toString().toStdString(), "");
    EXPECT_EQ(held[5].value(1).toString().toStdString(), "São Paulo – Zé \"d'Ávila\"");
    EXPECT_DOUBLE_EQ(held[3].value(2).toDouble(), 2.25);
    EXPECT_TRUE(held[2].value(2).isNull());
    EXPECT_TRUE(held[7].value(3).isNull());
    EXPECT_EQ(held[7].value(7).toLongLong(), 16);
}

// What ends a read amid the rows of a long statement (%1 rows), after its first rows were read.
struct Break
{
    const char* name;
    Backend backend;
    const char* text;
    // Given the database and the reading session's server process (PostgreSQL), taken before the rows.
    std::function<void(const TestDatabases::Database&, const QString& pid)> during;
    bool cancel;         // EAbort expected, else a database's error
    const char* message; // part of the error's text
};

QString backendPid()
{
    QSqlQuery q(QSqlDatabase::database(kConnection));
    return q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next() ? q.value(0).toString() : QString();
}

const char* const kSqliteRows = "WITH RECURSIVE G(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM G WHERE N < %1) "
                                "SELECT N, hex(zeroblob(100)) AS T FROM G";
const char* const kPostgresRows = "SELECT G AS N, repeat('x', 200) AS T FROM generate_series(1, %1) G";

const Break kBreaks[] = {
    // The database's own error on a row far into the statement (a malformed JSON text).
    {"sqlite_erro_numa_linha", Backend::SQLite,
     "WITH RECURSIVE G(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM G WHERE N < %1) "
     "SELECT N, CASE WHEN N = 5000 THEN json('{nao e json') ELSE hex(zeroblob(100)) END AS T FROM G",
     [](const TestDatabases::Database&, const QString&) {}, false, "o banco de dados recusou a consulta"},
    {"sqlite_cancelado", Backend::SQLite, kSqliteRows,
     [](const TestDatabases::Database&, const QString&) { CancelHandle::of(kConnection)->cancel(); }, true, ""},
    {"postgresql_sessao_encerrada", Backend::PostgreSQL, kPostgresRows,
     [](const TestDatabases::Database& db, const QString& pid) {
         TestDatabases::write(db, {QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)});
     },
     false, "a conexão com o servidor foi perdida"},
    {"postgresql_cancelado", Backend::PostgreSQL, kPostgresRows,
     [](const TestDatabases::Database&, const QString&) { CancelHandle::of(kConnection)->cancel(); }, true, ""},
};

// The rows read as records one by one (Next), or as values to their end, as a report reads them.
class Broken : public ::testing::TestWithParam<std::tuple<Break, bool>>
{
protected:
    void TearDown() override { DBGeral::close(kConnection); }
};

TEST_P(Broken, AnErrorNeverTheEndOfTheRows)
{
    const Break& b = std::get<0>(GetParam());
    const bool asValues = std::get<1>(GetParam());
    if (const QString why = TestDatabases::missing(b.backend); !why.isEmpty())
        FAIL() << why.toStdString();
    const TestDatabases::Database& db = database(b.backend);
    DBGeral::open(db.reader, kConnection);
    const qint64 total = 2000000;
    std::shared_ptr<CancelHandle> handle = CancelHandle::of(kConnection); // taken in the connection's thread
    const QString pid = b.backend == Backend::PostgreSQL ? backendPid() : QString();
    TADOIBQuery q;
    q.setConnectionName(kConnection);
    q.setDescription(QStringLiteral("as linhas de teste"));
    q.setStreamedOrder(true);
    q.SQL << QString::fromLatin1(b.text).arg(total);
    q.Open();
    qint64 rows = 0;
    std::string error;
    bool aborted = false;
    try {
        if (asValues) {
            q.readValues([&](const RowValues&) {
                if (++rows == 3)
                    b.during(db, pid);
            });
        } else {
            for (; rows < 3; ++rows, q.Next())
                ASSERT_FALSE(q.Eof());
            b.during(db, pid);
            while (!q.Eof()) {
                ++rows;
                q.Next();
            }
        }
    } catch (const EAbort&) {
        aborted = true;
    } catch (const EUserError& e) {
        error = e.text().toStdString();
    }
    handle->release();
    EXPECT_LT(rows, total) << "the rows came to their end";
    EXPECT_EQ(aborted, b.cancel) << error;
    if (!b.cancel) {
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
    EXPECT_FALSE(q.Active()) << "a failed read leaves no statement open";
}

INSTANTIATE_TEST_SUITE_P(Backends, Rows, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return backendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Table, Broken, ::testing::Combine(::testing::ValuesIn(kBreaks), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_valores" : "_registros");
                         });

} // namespace
