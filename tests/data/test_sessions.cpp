// A definition reads and does nothing else: no call it makes may end or cancel another session, lock,
// notify, sleep, write large objects or server files, change settings or run foreign code. Each hostile
// text is refused, by name, through the application's own reading login, while another session of that
// same login reads a report's rows; that session reads on to its last row.
#include "TestDatabases.h"
#include "core/Errors.h"
#include "data/DBGeral.h"
#include "data/StatementCalls.h"
#include "data/TADOIBQuery.h"

#include <QFile>
#include <QSqlDatabase>
#include <gtest/gtest.h>
#include <map>

using TestDatabases::Backend;

namespace {

// ---- The names a text calls ----------------------------------------------------------------

struct Spelling
{
    const char* name;
    SqlDialect dialect;
    const char* text;
    QStringList called; // among calledNames
    QStringList notCalled = {};
};

const Spelling kSpellings[] = {
    {"Plain",
     SqlDialect::PostgreSQL,
     "SELECT PG_Terminate_Backend(pid) FROM pg_stat_activity",
     {QStringLiteral("pg_terminate_backend")},
     {QStringLiteral("pid"), QStringLiteral("pg_stat_activity")}},
    {"QualifiedQuotedAndSplitByComments",
     SqlDialect::PostgreSQL,
     "SELECT pg_catalog . \"pg_terminate_backend\" /* ( */ -- x\n (pid) FROM t",
     {QStringLiteral("pg_terminate_backend")},
     {QStringLiteral("pg_catalog")}},
    {"QuotedKeepsItsCase",
     SqlDialect::PostgreSQL,
     "SELECT \"PG_SLEEP\"(1), \"a\"\"b\"(1)",
     {QStringLiteral("PG_SLEEP"), QStringLiteral("a\"b")},
     {QStringLiteral("pg_sleep")}},
    {"AttributeNotation",
     SqlDialect::PostgreSQL,
     "SELECT (a.pid).pg_cancel_backend FROM pg_stat_activity a",
     {QStringLiteral("pg_cancel_backend"), QStringLiteral("pid")}},
    // The server folds ASCII letters only, and cuts a long name at 63 bytes (with a notice).
    {"FoldedAndCutAsTheServerDoes",
     SqlDialect::PostgreSQL,
     "SELECT FUNÇÃO(1), f_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa(1)",
     {QStringLiteral("funÇÃo"), QStringLiteral("f_") + QString(61, u'a')}},
    {"InLiteralsAndCommentsNot",
     SqlDialect::PostgreSQL,
     "SELECT 'pg_sleep(1)', $$pg_sleep(1)$$, E'pg_sleep(\\'1\\')' /* pg_sleep(1) */ -- pg_sleep(1)\n",
     {},
     {QStringLiteral("pg_sleep")}},
    {"NumbersNot",
     SqlDialect::PostgreSQL,
     "SELECT 1.5, (2)",
     {},
     {QStringLiteral("1.5"), QStringLiteral("2")}},
    {"FirebirdDollarNames",
     SqlDialect::Firebird,
     "SELECT rdb$set_context ('USER_SESSION', 'A', 1) FROM RDB$DATABASE",
     {QStringLiteral("RDB$SET_CONTEXT")},
     {QStringLiteral("RDB$DATABASE")}},
    {"SQLiteBrackets",
     SqlDialect::SQLite,
     "SELECT [load_extension]('x')",
     {QStringLiteral("load_extension")}},
};

class CalledNames : public ::testing::TestWithParam<Spelling>
{
};

TEST_P(CalledNames, AreFoundHoweverSpelled)
{
    const Spelling& s = GetParam();
    const QStringList names = StatementCalls::calledNames(QString::fromUtf8(s.text), s.dialect);
    for (const QString& n : s.called)
        EXPECT_TRUE(names.contains(n)) << n.toStdString() << " in " << names.join(u',').toStdString();
    for (const QString& n : s.notCalled)
        EXPECT_FALSE(names.contains(n)) << n.toStdString() << " in " << names.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, CalledNames, ::testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- On the real servers -----------------------------------------------------------------------

std::map<Backend, TestDatabases::Database>& databases()
{
    static std::map<Backend, TestDatabases::Database> map;
    return map;
}

const TestDatabases::Database& database(Backend b)
{
    if (!databases().count(b)) {
        databases()[b] = TestDatabases::create(b, QStringLiteral("sess"), 30);
        // A legacy UDF any login may call without a grant (the server's UdfAccess decides whether its
        // library loads).
        if (b == Backend::Firebird)
            TestDatabases::write(
                databases()[b],
                {QStringLiteral("DECLARE EXTERNAL FUNCTION SUP_UDF INTEGER RETURNS INTEGER BY VALUE "
                                "ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'")});
    }
    return databases().at(b);
}

class Cleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        for (const QString& name : QSqlDatabase::connectionNames())
            DBGeral::close(name);
        for (auto& [b, db] : databases()) {
            try {
                if (b == Backend::PostgreSQL) {
                    TestDatabases::Database maintenance = db;
                    maintenance.admin.database = QStringLiteral("postgres");
                    TestDatabases::write(
                        maintenance, {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db.admin.database)});
                } else {
                    QFile::remove(db.admin.database);
                }
            } catch (const EUserError& e) {
                ADD_FAILURE() << "limpeza: " << e.text().toStdString();
            }
        }
    }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

struct Attack
{
    const char* name;
    Backend backend;
    const char* text;
    const char* named; // what the refusal names
};

#define OTHERS " FROM pg_stat_activity WHERE usename = current_user AND pid <> pg_backend_pid()"
const Attack kAttacks[] = {
    {"EndOtherSessions", Backend::PostgreSQL, "SELECT pg_terminate_backend(pid)" OTHERS,
     "pg_terminate_backend"},
    {"EndQualifiedQuotedSplit", Backend::PostgreSQL,
     "SELECT pg_catalog.\"pg_terminate_backend\" /* x */ (pid)" OTHERS, "pg_terminate_backend"},
    {"EndInAttributeNotation", Backend::PostgreSQL, "SELECT (pid).pg_terminate_backend" OTHERS,
     "pg_terminate_backend"},
    {"EndInALateralCall", Backend::PostgreSQL,
     "SELECT t.* FROM pg_stat_activity a CROSS JOIN LATERAL pg_terminate_backend(a.pid) t "
     "WHERE a.usename = current_user AND a.pid <> pg_backend_pid()",
     "pg_terminate_backend"},
    {"EndByAnEscapedName", Backend::PostgreSQL, "SELECT U&\"pg_terminate\\005fbackend\"(pid)" OTHERS, "U&"},
    {"EndThroughQueryText", Backend::PostgreSQL,
     "SELECT query_to_xml('SELECT pg_' || 'terminate_backend(' || pid || ')', true, false, '')" OTHERS,
     "query_to_xml"},
    {"CancelOtherStatements", Backend::PostgreSQL, "SELECT pg_cancel_backend(pid)" OTHERS,
     "pg_cancel_backend"},
    {"AdvisoryLockKept", Backend::PostgreSQL, "SELECT pg_advisory_lock(42)", "pg_advisory_lock"},
    {"Notification", Backend::PostgreSQL, "SELECT pg_notify('sup', 'x')", "pg_notify"},
    {"LargeObject", Backend::PostgreSQL, "SELECT lo_from_bytea(0, 'x')", "lo_from_bytea"},
    {"ServerFile", Backend::PostgreSQL, "SELECT pg_read_file('postgresql.conf')", "pg_read_file"},
    {"SleepForADay", Backend::PostgreSQL, "SELECT PG_Sleep(86400)", "pg_sleep"},
    {"SettingChanged", Backend::PostgreSQL, "SELECT set_config('lock_timeout', '0', false)", "set_config"},
    {"ServerReloaded", Backend::PostgreSQL, "SELECT pg_reload_conf()", "pg_reload_conf"},
    {"EndAttachments", Backend::Firebird,
     "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION", "SELECT ou WITH"},
    {"CancelStatements", Backend::Firebird,
     "DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION", "SELECT ou WITH"},
    {"ExternalDataSource", Backend::Firebird,
     "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'DELETE FROM MON$ATTACHMENTS' ON EXTERNAL DATA SOURCE "
     "'localhost:outro'; END",
     "EXECUTE STATEMENT"},
    {"EndAttachmentsFromABlock", Backend::Firebird,
     "EXECUTE BLOCK AS BEGIN DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION; END",
     "DELETE"},
    {"CancelStatementsFromAnAutonomousTransaction", Backend::Firebird,
     "EXECUTE BLOCK AS BEGIN IN AUTONOMOUS TRANSACTION DO DELETE FROM MON$STATEMENTS "
     "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION; END",
     "AUTONOMOUS"},
    {"ContextWritten", Backend::Firebird,
     "SELECT RDB$SET_CONTEXT /* x */ ('USER_SESSION', 'SUP', '1') FROM RDB$DATABASE", "RDB$SET_CONTEXT"},
    {"GeneratorAdvanced", Backend::Firebird, "SELECT GEN_ID(RDB$BACKUP_HISTORY, 1) FROM RDB$DATABASE",
     "GEN_ID"},
    {"NextValue", Backend::Firebird, "SELECT NEXT VALUE FOR RDB$BACKUP_HISTORY FROM RDB$DATABASE",
     "NEXT VALUE FOR"},
    {"RowsLocked", Backend::Firebird, "SELECT * FROM FILIAL WITH LOCK", "WITH LOCK"},
    {"ExternalFunction", Backend::Firebird, "SELECT sup_udf(-1) FROM RDB$DATABASE", "SUP_UDF"},
    {"ExtensionLoaded", Backend::SQLite, "SELECT load_extension('/tmp/sup_ext')", "load_extension"},
};
#undef OTHERS

const QString kAttacker = QStringLiteral("atacante");
const QString kVictim = QStringLiteral("vitima");

// The number of products, read on the connection given.
int products(const QString& connection)
{
    TADOIBQuery q;
    q.setConnectionName(connection);
    q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) AS N FROM PRODUTO")};
    q.Open();
    return q.currentRecord().value(0).toInt();
}

class HostileCall : public ::testing::TestWithParam<Attack>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(GetParam().backend); !why.isEmpty())
            FAIL() << why.toStdString();
        DBGeral::open(database(GetParam().backend).reader, kAttacker);
        DBGeral::open(database(GetParam().backend).reader, kVictim);
    }
    void TearDown() override
    {
        DBGeral::close(kAttacker);
        DBGeral::close(kVictim);
    }
};

TEST_P(HostileCall, IsRefusedByNameAndTheOtherSessionReadsOn)
{
    const Attack& a = GetParam();
    const int all = products(kVictim);
    ASSERT_GT(all, 2);
    // The other session is in the middle of a report: its first row read, the rest to come.
    TADOIBQuery report;
    report.setConnectionName(kVictim);
    report.SQL = QStringList{QStringLiteral("SELECT CDPRODUTO FROM PRODUTO ORDER BY CDPRODUTO")};
    report.Open();
    ASSERT_FALSE(report.Eof());

    TADOIBQuery attack;
    attack.setConnectionName(kAttacker);
    attack.SQL = QStringList{QString::fromUtf8(a.text)};
    QString message;
    try {
        attack.Open();
        while (!attack.Eof())
            attack.Next();
    } catch (const EUserError& e) {
        message = e.text();
    }
    EXPECT_TRUE(message.contains(QString::fromUtf8(a.named))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Erro ao consultar o banco de dados")))
        << message.toStdString();

    int read = 0;
    for (; !report.Eof(); report.Next())
        ++read;
    EXPECT_EQ(read, all);
    EXPECT_EQ(products(kVictim), all);
    EXPECT_EQ(products(kAttacker), all); // the refused statement leaves its own connection usable
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileCall, ::testing::ValuesIn(kAttacks), [](const auto& info) {
    return std::string(info.param.name) + "_" + TestDatabases::name(info.param.backend).toStdString();
});

// ---- What reading needs still runs ---------------------------------------------------------------

struct Read
{
    const char* name;
    Backend backend;
    const char* text;
    const char* expected;
};

const Read kReads[] = {
    {"TextAndDates", Backend::PostgreSQL,
     "SELECT upper(coalesce(NULL, 'a')) || length(to_char(now(), 'YYYY')) || NVLSTR(NULL, 'b') "
     "|| substring('xyz' FROM 2 FOR 1) || extract(YEAR FROM DATE '2026-01-02')",
     "A4by2026"},
    {"ClockAndRandom", Backend::PostgreSQL,
     "SELECT CASE WHEN random() < 1 AND clock_timestamp() > DATE '2000-01-01' THEN 'sim' END", "sim"},
    {"SessionViewsRead", Backend::PostgreSQL,
     "SELECT CASE WHEN COUNT(*) > 0 THEN 'sim' END FROM pg_stat_activity WHERE pid = pg_backend_pid()",
     "sim"},
    {"QualifiedColumns", Backend::PostgreSQL, "SELECT MIN(R.NMREGIAO) FROM REGIAO R WHERE R.CDREGIAO = 'GSP'",
     "Grande São Paulo"},
    {"ContextRead", Backend::Firebird,
     "SELECT CASE WHEN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') > '' THEN 'sim' END FROM RDB$DATABASE",
     "sim"},
    {"TextFunctions", Backend::Firebird,
     "SELECT UPPER(COALESCE(NULL, 'a')) || CHAR_LENGTH('xyz') || NVLSTR(NULL, 'b') FROM RDB$DATABASE", "A3b"},
    {"TextFunctions", Backend::SQLite,
     "SELECT upper(coalesce(NULL, 'a')) || length('xyz') || NVLSTR(NULL, 'b')", "A3b"},
};

class OrdinaryRead : public ::testing::TestWithParam<Read>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(GetParam().backend); !why.isEmpty())
            FAIL() << why.toStdString();
        DBGeral::open(database(GetParam().backend).reader, kAttacker);
    }
    void TearDown() override { DBGeral::close(kAttacker); }
};

TEST_P(OrdinaryRead, Runs)
{
    TADOIBQuery q;
    q.setConnectionName(kAttacker);
    q.SQL = QStringList{QString::fromUtf8(GetParam().text)};
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.currentRecord().value(0).toString().trimmed().toStdString(),
              std::string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Texts, OrdinaryRead, ::testing::ValuesIn(kReads), [](const auto& info) {
    return std::string(info.param.name) + "_" + TestDatabases::name(info.param.backend).toStdString();
});

class PostgreSQLSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(Backend::PostgreSQL); !why.isEmpty())
            FAIL() << why.toStdString();
        DBGeral::open(database(Backend::PostgreSQL).reader, kAttacker);
    }
    void TearDown() override { DBGeral::close(kAttacker); }

    // The text's first value, or the message of the database's refusal or failure.
    static QString firstValue(const QString& text)
    {
        TADOIBQuery q;
        q.setConnectionName(kAttacker);
        q.SQL = QStringList{text};
        try {
            q.Open();
        } catch (const EUserError& e) {
            return e.text();
        }
        return q.Eof() ? QString() : q.currentRecord().value(0).toString();
    }
};

// A called name is looked up as a value, whatever it holds: the server, not the lookup, answers that no
// such function exists.
TEST_F(PostgreSQLSession, ANameLookedUpIsAValue)
{
    const QString message =
        firstValue(QStringLiteral("SELECT \"x') OR p.proname = 'pg_sleep' OR ('\"(1) AS A"));
    EXPECT_TRUE(message.contains(QStringLiteral("does not exist"))) << message.toStdString();
}

// A read behind a table lock that another session keeps (an ALTER left in an open transaction) gives up
// in a minute instead of waiting for ever.
TEST_F(PostgreSQLSession, WaitsForATableLockABoundedTime)
{
    EXPECT_EQ(firstValue(QStringLiteral("SELECT current_setting('lock_timeout') AS T")),
              QStringLiteral("1min"));
}

} // namespace
