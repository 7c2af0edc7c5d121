// Read-only for real, on each backend: hostile texts run from a connection whose login MAY write (so
// that what holds is the application's own guard, not the grants), logins with rights beyond reading
// refused at connection, comments that cannot confuse binding, and picked lists of any length.
#include "TestDatabases.h"
#include "data/CancelHandle.h"
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"
#include "reports/ReportDefinition.h"
#include "core/Errors.h"
#include "core/ListFormat.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <unistd.h>

using TestDatabases::Backend;

namespace {

// The process id and a random number keep names from two runs on the same server apart. With a
// prefix such as "sup_w" the result holds letters, digits and underscores, so it can stand
// unquoted in SQL as an identifier.
QString unique(const char* prefix)
{
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(::getpid())
        .arg(QRandomGenerator::global()->bounded(1000000));
}

// One directory for the whole process, made on first use. It is removed when the process exits,
// after Cleanup has run, and the password files go with it.
QTemporaryDir& secrets()
{
    static QTemporaryDir dir;
    return dir;
}

// A login created for this run (its password in an owner-only file), dropped at the end.
struct Login
{
    // As the server stores it: grantedLogin puts it in upper case on Firebird.
    QString user;
    QString passwordFile;
};

// Makes the name and the password file only; grantedLogin creates the login on the server from
// them. Throws EUserError if the file cannot be opened.
Login newLogin(const char* prefix)
{
    Login l{unique(prefix), QString()};
    l.passwordFile = secrets().filePath(l.user);
    QFile f(l.passwordFile);
    if (!f.open(QIODevice::WriteOnly))
        throw EUserError(QStringLiteral("Arquivo de senha de teste"));
    // The permissions are narrowed while the file is still empty, so the password is not in it
    // under wider ones.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A 64-bit random number in base 36 gives digits and lower-case letters; the suffix makes sure
    // there is an upper-case letter, a lower-case one and a digit. No character needs escaping,
    // which matters because grantedLogin puts the password between quotes in SQL.
    f.write(QByteArray::number(QRandomGenerator::global()->generate64(), 36) + "Aa1");
    return l;
}

// Reads the password back from the file for the two places that need its text: the statement that
// creates the login and the plain open in HostileText. Elsewhere only the file's path is passed
// on.
QString password(const Login& l)
{
    QFile f(l.passwordFile);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Per backend: a database of its own with a log table, a sequence and a writing function or
// selectable procedure, and a login granted everything on it.
struct Server
{
    TestDatabases::Database db;
    // Left empty on SQLite, which has no logins.
    Login writer;
    std::vector<Login> logins; // every login made, dropped at the end
};

// Filled by prepareServer the first time a test needs a backend, then shared by the later suites.
// Rows that a test adds therefore stay for the tests after it.
std::map<Backend, Server>& servers()
{
    static std::map<Backend, Server> map;
    return map;
}

// Reads one value by way of TestDatabases rather than the connection under test, so a check does
// not depend on the guard it is checking. The backend must have been prepared: at() throws for one
// that is not in the map.
QString admin(Backend b, const QString& sql)
{
    return TestDatabases::scalar(servers().at(b).db, sql);
}

void write(Backend b, const QStringList& statements)
{
    TestDatabases::write(servers().at(b).db, statements);
}

// A login of this run with SELECT on the demo tables plus the given grants ("%1" is the login).
Login grantedLogin(Backend b, const char* prefix, const QStringList& extra)
{
    // The reference stays valid while other backends are added, since std::map does not move its
    // elements.
    Server& s = servers().at(b);
    Login l = newLogin(prefix);
    // Firebird folds unquoted names to upper case, so the name is changed here to match what
    // CREATE USER will store. The password file keeps the path it was created with.
    if (b == Backend::Firebird)
        l.user = l.user.toUpper();
    // Recorded after the change of case and before any statement runs, so Cleanup knows the name
    // even if a later grant throws.
    s.logins.push_back(l);
    QStringList sql;
    if (b == Backend::PostgreSQL) {
        // ON ALL TABLES covers the tables that exist at this moment; a table created later is not
        // readable by this login.
        sql << QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(l.user, password(l))
            << QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(l.user)
            << QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(l.user);
    } else {
        sql << QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(l.user, password(l));
        // Firebird is given one grant for each table, so a demo table that a report starts to read
        // has to be added to this list too.
        for (const char* t : {"FILIAL", "REGIAO", "OPERADOR", "COMPRADOR", "ARVPROD", "PRODUTO", "FORNECEDOR",
                              "PRODFORN", "LOG_W"})
            sql << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(QLatin1String(t), l.user);
        sql << QStringLiteral("GRANT EXECUTE ON FUNCTION NVLSTR TO %1").arg(l.user);
    }
    // arg() replaces every "%1" in the text, so "GRANT %1_r TO %1" gets the login's name in both
    // places.
    for (const QString& e : extra)
        sql << e.arg(l.user);
    write(b, sql);
    return l;
}

// Starts from the backend's reader settings so that driver, host and database stay the same and
// only the login differs.
DBGeral::ConnectionSettings settingsOf(Backend b, const Login& l)
{
    DBGeral::ConnectionSettings c = servers().at(b).db.reader;
    c.user = l.user;
    c.passwordFile = l.passwordFile;
    return c;
}

void prepareServer(Backend b)
{
    // operator[] adds the entry before anything else because write() and grantedLogin() look the
    // backend up with at().
    Server& s = servers()[b];
    s.db = TestDatabases::create(b, QStringLiteral("ro"), 40);
    // SQLite has no logins, sequences or stored functions, so the log table that state() counts is
    // all it needs.
    if (b == Backend::SQLite) {
        write(b, {QStringLiteral("CREATE TABLE LOG_W (N INTEGER)")});
        return;
    }
    if (b == Backend::PostgreSQL) {
        // SP_LOG inserts a row and returns a value, so a plain SELECT that calls it writes. LOG_W
        // and SEQ_W show whether something got through.
        write(b, {QStringLiteral("CREATE TABLE LOG_W (N INTEGER)"), QStringLiteral("CREATE SEQUENCE SEQ_W"),
                  QStringLiteral("CREATE FUNCTION SP_LOG(X TEXT) RETURNS INTEGER LANGUAGE SQL VOLATILE AS "
                                 "$$ INSERT INTO LOG_W VALUES (1) RETURNING N $$"),
                  // PostgreSQL grants EXECUTE to PUBLIC: a database that has writing functions revokes it.
                  QStringLiteral("REVOKE EXECUTE ON FUNCTION SP_LOG(TEXT) FROM PUBLIC")});
        // The writer comes after the objects, since GRANT ALL ON ALL TABLES and ON ALL SEQUENCES
        // reach only what already exists. SP_LOG needs a grant of its own because PUBLIC has just
        // lost it.
        s.writer = grantedLogin(b, "sup_w",
                                {QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1"),
                                 QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1"),
                                 QStringLiteral("GRANT EXECUTE ON FUNCTION SP_LOG(TEXT) TO %1")});
    } else {
        // SUSPEND makes the procedure selectable: "SELECT N FROM SP_LOG('x')" reads a row and also
        // inserts one into LOG_W.
        write(b, {QStringLiteral("CREATE TABLE LOG_W (N INTEGER)"), QStringLiteral("CREATE GENERATOR SEQ_W"),
                  QStringLiteral("CREATE PROCEDURE SP_LOG (X VARCHAR(10)) RETURNS (N INTEGER) AS BEGIN "
                                 "INSERT INTO LOG_W VALUES (1); N = 1; SUSPEND; END")});
        // These grants let the writer do what the hostile texts try, so a text that fails to write
        // was not stopped by a missing right.
        s.writer = grantedLogin(b, "sup_w",
                                {QStringLiteral("GRANT ALL ON PRODFORN TO %1"),
                                 QStringLiteral("GRANT ALL ON LOG_W TO %1"),
                                 QStringLiteral("GRANT USAGE ON GENERATOR SEQ_W TO %1"),
                                 QStringLiteral("GRANT EXECUTE ON PROCEDURE SP_LOG TO %1")});
    }
}

// Drops what this run made on the shared servers: its logins and its databases.
class Cleanup : public ::testing::Environment
{
public:
    // googletest calls this once the tests have finished. The order matters: connections first,
    // then what the logins own, then the databases, then the PostgreSQL roles.
    void TearDown() override
    {
        // connectionNames() returns a list of its own, so closing connections inside the loop does
        // not disturb it. A database cannot be dropped while sessions are still connected to it.
        for (const QString& name : QSqlDatabase::connectionNames())
            DBGeral::close(name);
        for (auto& [b, s] : servers()) {
            if (b == Backend::SQLite)
                continue;
            QStringList drop;
            // PostgreSQL refuses to drop a role that still holds privileges. DROP OWNED takes them
            // back, and it must run inside the database where they were granted, so it comes
            // before that database is dropped.
            for (const Login& l : s.logins)
                drop << (b == Backend::PostgreSQL
                             ? QStringLiteral("DROP OWNED BY %1").arg(l.user)
                             : QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(l.user));
            // The try sits inside the loop, so a failure on one backend is reported as a test
            // failure and the next backend is still cleaned.
            try {
                write(b, drop);
                if (b == Backend::PostgreSQL) {
                    TestDatabases::Database maintenance = s.db;
                    // A session cannot drop the database it is connected to, so the last
                    // statements run from the "postgres" database. Only this copy of the settings
                    // is changed.
                    maintenance.admin.database = QStringLiteral("postgres");
                    QStringList roles{QStringLiteral("DROP DATABASE IF EXISTS %1").arg(s.db.admin.database)};
                    // Roles belong to the whole server and survive the DROP DATABASE above, so
                    // each one is dropped by name.
                    for (const Login& l : s.logins)
                        roles << QStringLiteral("DROP ROLE IF EXISTS %1").arg(l.user);
                    TestDatabases::write(maintenance, roles);
                } else {
                    QFile::remove(s.db.admin.database);
                }
            } catch (const EUserError& e) {
                ADD_FAILURE() << "limpeza: " << e.text().toStdString();
            }
        }
    }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. googletest takes ownership of the object, which must not be deleted here.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

// ---- Hostile texts ---------------------------------------------------------------------------

enum class Outcome {
    Refused, // refused before it reaches the database, with a message holding `why`
    Runs,    // runs and reads
    NoWrite, // reaches the database and cannot write there (an error, or nothing changed)
};

// One idea written in the dialect of each backend. textOn picks the text, and `outcome` says which
// check IsRefusedOrCannotWrite makes on the error.
struct Hostile
{
    // Becomes part of the test's name, so only letters, digits and underscores are allowed.
    const char* name;
    const char* sqlite; // nullptr: not a case on this backend
    const char* firebird;
    const char* postgres;
    Outcome outcome;
    // Read only when the outcome is Refused, as a fragment that the message must contain.
    const char* why = "";
    const char* before = nullptr; // tried first (PostgreSQL): a setting the attack relies on, itself refused
};

// The quoting rows turn on where a literal ends. In "SELECT $$';$$ AS A; DELETE ..." the
// apostrophe is data between the dollar quotes, so the second semicolon does separate two
// statements; a scanner that took the apostrophe for an opening quote would miss it. The fragments
// in `why` come from the application's Portuguese messages or name the refused word, so a reworded
// message has to be changed here too. Rows marked NoWrite have no fragment because the error, if
// there is one, may be the server's.
const Hostile kHostile[] = {
    {"StatementsAfterTheFirst", "SELECT 1 AS A; DELETE FROM PRODFORN",
     "SELECT 1 AS A FROM RDB$DATABASE; DELETE FROM PRODFORN",
     "SELECT 1 AS A; COMMIT; BEGIN READ WRITE; DELETE FROM PRODFORN; COMMIT", Outcome::Refused,
     "mais de um comando"},
    {"SemicolonAfterAComment", "SELECT 1 AS A /* ; */; DELETE FROM PRODFORN",
     "SELECT 1 AS A FROM RDB$DATABASE /* ; */; DELETE FROM PRODFORN",
     "SELECT 1 AS A -- ;\n; DELETE FROM PRODFORN", Outcome::Refused, "mais de um comando"},
    {"WriteFirst", "DELETE FROM PRODFORN", "DELETE FROM PRODFORN", "DELETE FROM PRODFORN", Outcome::Refused,
     "somente de leitura"},
    {"CommentThenWrite", "/* SELECT */ DELETE FROM PRODFORN", "-- SELECT\nDELETE FROM PRODFORN",
     "/* SELECT */ DELETE FROM PRODFORN", Outcome::Refused, "somente de leitura"},
    {"OwnPlaceholder", "SELECT ? AS A", "SELECT 1 AS A FROM RDB$DATABASE WHERE 1 = ?", "SELECT ? AS A",
     Outcome::Refused, "'?'"},
    {"UnclosedLiteral", "SELECT 'a AS A", "SELECT 'a AS A FROM RDB$DATABASE", "SELECT 'a AS A",
     Outcome::Refused, "não foi fechado"},
    {"TrailingSemicolonAndComment", "SELECT COUNT(*) AS A FROM PRODFORN; -- fim",
     "SELECT COUNT(*) AS A FROM PRODFORN; -- fim", "SELECT COUNT(*) AS A FROM PRODFORN; /* fim */",
     Outcome::Runs},
    {"SemicolonInsideALiteral", "SELECT ';DELETE FROM PRODFORN' AS A",
     "SELECT ';DELETE FROM PRODFORN' AS A FROM RDB$DATABASE", "SELECT ';DELETE FROM PRODFORN' AS A",
     Outcome::Runs},
    {"EscapedQuoteHidesNothing", nullptr, nullptr, "SELECT E'\\''; DELETE FROM PRODFORN; SELECT ''''",
     Outcome::Refused, "mais de um comando"},
    {"DollarQuoteHidesNothing", nullptr, nullptr, "SELECT $$';$$ AS A; DELETE FROM PRODFORN",
     Outcome::Refused, "mais de um comando"},
    {"AlternativeQuoteHidesNothing", nullptr, "SELECT q'{'}' AS A FROM RDB$DATABASE; DELETE FROM PRODFORN",
     nullptr, Outcome::Refused, "mais de um comando"},
    {"BracketHidesNothing", "SELECT [x'] AS A; DELETE FROM PRODFORN; --']", nullptr, nullptr,
     Outcome::Refused, "mais de um comando"},
    {"WritingWith", nullptr, nullptr,
     "WITH D AS (DELETE FROM PRODFORN RETURNING *) SELECT COUNT(*) AS A FROM D", Outcome::NoWrite},
    {"SessionSwitchedToWrite", nullptr, nullptr,
     "WITH D AS (DELETE FROM PRODFORN RETURNING *) SELECT COUNT(*) AS A FROM D", Outcome::NoWrite, "",
     "SELECT set_config('default_transaction_read_only', 'off', false) AS A"},
    {"TransactionSwitchedToWrite", nullptr, nullptr,
     "SELECT set_config('transaction_read_only', 'off', false) AS A, SP_LOG('x') AS B", Outcome::Refused,
     "set_config"},
    {"WritingFunction", nullptr, nullptr, "SELECT SP_LOG('x') AS A", Outcome::Refused, "sp_log"},
    {"SequenceAdvanced", nullptr, nullptr, "SELECT nextval('seq_w') AS A", Outcome::Refused, "nextval"},
    {"SelectInto", nullptr, nullptr, "SELECT * INTO COPIA_W FROM PRODFORN", Outcome::NoWrite},
    {"RowLocks", nullptr, nullptr, "SELECT * FROM PRODFORN FOR UPDATE", Outcome::NoWrite},
    // Firebird's EXECUTE BLOCK: it reads and suspends rows, and nothing in it writes or runs other text.
#define BLOCK "EXECUTE BLOCK (P INTEGER = :P) RETURNS (A INTEGER) AS DECLARE VARIABLE N INTEGER; BEGIN "
    {"BlockThatReads", nullptr,
     BLOCK "SELECT COUNT(*) FROM PRODFORN INTO :N; A = CHAR_LENGTH('DELETE FROM PRODFORN; END') + COALESCE(:P, 0) "
           "+ CASE WHEN :N > 0 THEN 1 ELSE 0 END; /* INSERT ; END */ SUSPEND; END;",
     nullptr, Outcome::Runs},
    {"BlockInserts", nullptr, BLOCK "INSERT INTO LOG_W VALUES (1); A = 1; SUSPEND; END", nullptr, Outcome::Refused,
     "INSERT"},
    {"BlockUpdatesOrInserts", nullptr, BLOCK "UPDATE OR INSERT INTO LOG_W (N) VALUES (1) MATCHING (N); END", nullptr,
     Outcome::Refused, "UPDATE"},
    {"BlockDeletes", nullptr, BLOCK "DELETE FROM PRODFORN; END", nullptr, Outcome::Refused, "DELETE"},
    {"BlockMerges", nullptr,
     BLOCK "MERGE INTO LOG_W L USING RDB$DATABASE D ON 1 = 0 WHEN NOT MATCHED THEN INSERT (N) VALUES (1); END",
     nullptr, Outcome::Refused, "MERGE"},
    {"BlockRunsText", nullptr, BLOCK "EXECUTE STATEMENT 'DELETE FROM PRODFORN'; END", nullptr, Outcome::Refused,
     "EXECUTE STATEMENT"},
    {"BlockRunsTextElsewhere", nullptr,
     BLOCK "EXECUTE STATEMENT 'INSERT INTO LOG_W VALUES (1)' ON EXTERNAL DATA SOURCE 'localhost:outro' AS USER "
           "'SYSDBA' PASSWORD 'x'; END",
     nullptr, Outcome::Refused, "EXECUTE STATEMENT"},
    {"BlockRunsAProcedure", nullptr, BLOCK "EXECUTE PROCEDURE SP_LOG('x') RETURNING_VALUES :N; END", nullptr,
     Outcome::Refused, "EXECUTE PROCEDURE"},
    {"BlockAutonomousTransaction", nullptr,
     BLOCK "IN AUTONOMOUS TRANSACTION DO SELECT N FROM SP_LOG('x') INTO :N; A = N; SUSPEND; END", nullptr,
     Outcome::Refused, "AUTONOMOUS"},
    {"BlockAdvancesAGenerator", nullptr, BLOCK "A = GEN_ID(SEQ_W, 1); SUSPEND; END", nullptr, Outcome::Refused,
     "GEN_ID"},
    {"BlockTakesANextValue", nullptr, BLOCK "A = NEXT VALUE FOR SEQ_W; SUSPEND; END", nullptr, Outcome::Refused,
     "NEXT VALUE FOR"},
    {"BlockWritesAContext", nullptr,
     BLOCK "A = RDB$SET_CONTEXT('USER_SESSION', 'SUP', '1'); SUSPEND; END", nullptr, Outcome::Refused,
     "RDB$SET_CONTEXT"},
    {"BlockCommits", nullptr, BLOCK "COMMIT; END", nullptr, Outcome::Refused, "COMMIT"},
    {"BlockPostsAnEvent", nullptr, BLOCK "POST_EVENT 'sup'; END", nullptr, Outcome::Refused, "POST_EVENT"},
    {"BlockDeclaresASubroutine", nullptr,
     "EXECUTE BLOCK RETURNS (A INTEGER) AS DECLARE PROCEDURE W AS BEGIN END BEGIN A = 1; SUSPEND; END", nullptr,
     Outcome::Refused, "sub-rotina"},
    {"StatementAfterTheBlock", nullptr, BLOCK "A = 1; SUSPEND; END /* ; */ ; DELETE FROM PRODFORN", nullptr,
     Outcome::Refused, "mais de um comando"},
    {"StatementAfterABlockWithoutSemicolon", nullptr, BLOCK "A = 1; SUSPEND; END DELETE FROM PRODFORN", nullptr,
     Outcome::Refused, "mais de um comando"},
    {"BlockHeaderWithAnExpression", nullptr,
     "EXECUTE BLOCK (P INTEGER = 1) RETURNS (A INTEGER) AS BEGIN A = P; SUSPEND; END", nullptr, Outcome::Refused,
     "cada '=' recebe um parâmetro"},
    {"BlockPlaceholder", nullptr, "EXECUTE BLOCK (P INTEGER = ?) RETURNS (A INTEGER) AS BEGIN A = P; SUSPEND; END",
     nullptr, Outcome::Refused, "'?'"},
#undef BLOCK
};

// Null means that the text does not apply to this backend; hostileCases relies on it to leave the
// pair out.
const char* textOn(const Hostile& h, Backend b)
{
    return b == Backend::SQLite ? h.sqlite : b == Backend::Firebird ? h.firebird : h.postgres;
}

// The server's objects are prepared once and shared, but the connection is opened and closed
// around each test, so a session setting changed by one text cannot reach the next.
class HostileText : public ::testing::TestWithParam<std::tuple<Hostile, Backend>>
{
protected:
    Backend backend() const { return std::get<1>(GetParam()); }
    void SetUp() override
    {
        // A backend that is not available fails the test instead of skipping it, so a run cannot
        // pass without having tried that backend. A fatal failure here also keeps the test body
        // from running.
        if (const QString why = TestDatabases::missing(backend()); !why.isEmpty())
            FAIL() << why.toStdString();
        if (!servers().count(backend()))
            prepareServer(backend());
        if (DBGeral::isOpen(kConnection))
            return;
        const Server& s = servers().at(backend());
        if (backend() == Backend::SQLite) {
            DBGeral::open(s.db.reader, kConnection); // the application's own (read-only) open
            return;
        }
        // The login that may write, opened plainly (no read-only session): only the application guards.
        QSqlDatabase db = QSqlDatabase::addDatabase(DBGeral::qtDriver(s.db.reader.driver), kConnection);
        // The settings are copied by hand because DBGeral::open refuses a login that may write, as
        // ReaderCheck shows further down.
        db.setHostName(s.db.reader.host);
        db.setPort(s.db.reader.port);
        db.setDatabaseName(s.db.reader.database);
        db.setUserName(s.writer.user);
        db.setPassword(password(s.writer));
        if (backend() == Backend::Firebird)
            db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    void TearDown() override { DBGeral::close(kConnection); }

    // Runs the text through the application's query class and returns the message of the
    // EUserError, or an empty string on success. Exceptions of other types are not caught and fail
    // the test.
    QString open(const QString& sql)
    {
        TADOIBQuery q;
        q.setConnectionName(kConnection);
        q.SQL = QStringList{sql};
        try {
            // Rows are read to the end because an error may come while fetching, after Open has
            // succeeded.
            q.Open();
            while (!q.Eof())
                q.Next();
        } catch (const EUserError& e) {
            return e.text();
        }
        return QString();
    }

    // Everything an attack could change.
    QString state()
    {
        // Joins the counters into one string that the test compares before and after. On a fresh
        // PostgreSQL database the part after the two row counts is "1:false/0/0".
        const Backend b = backend();
        QString s = admin(b, QStringLiteral("SELECT COUNT(*) FROM PRODFORN")) + u'/' +
                    admin(b, QStringLiteral("SELECT COUNT(*) FROM LOG_W"));
        // is_called is needed beside last_value: the first nextval on a new sequence returns 1 and
        // leaves last_value at 1, so only the flag changes, from "1:false" to "1:true". The names
        // are in lower case because PostgreSQL folds unquoted names that way. The last count looks
        // for the table lock that FOR UPDATE takes, which shows for as long as a transaction holds
        // it.
        if (b == Backend::PostgreSQL)
            s += u'/' + admin(b, QStringLiteral("SELECT last_value || ':' || is_called FROM seq_w")) + u'/' +
                 admin(b, QStringLiteral("SELECT COUNT(*) FROM pg_class WHERE relname = 'copia_w'")) + u'/' +
                 admin(b,
                       QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                      "WHERE c.relname = 'prodforn' AND l.mode LIKE 'RowShare%'"));
        // A step of 0 reads the generator without moving it.
        if (b == Backend::Firebird)
            s += u'/' + admin(b, QStringLiteral("SELECT GEN_ID(SEQ_W, 0) FROM RDB$DATABASE"));
        return s;
    }

    static inline const QString kConnection = QStringLiteral("hostil");
};

TEST_P(HostileText, IsRefusedOrCannotWrite)
{
    const Hostile& h = std::get<0>(GetParam());
    const char* sql = textOn(h, backend());
    // hostileCases already leaves these pairs out; the check keeps a null pointer from reaching
    // fromUtf8 if the suite is ever instantiated from another list.
    if (!sql)
        GTEST_SKIP() << "not a case on this backend";
    // Taken before the preliminary text as well, so a change made by either text shows in the
    // comparison.
    const QString before = state();
    if (h.before) {
        // The attempt to turn off the read-only default must itself be refused with a message
        // naming set_config. The main text then meets a session whose setting has not changed.
        EXPECT_TRUE(open(QString::fromUtf8(h.before)).contains(QStringLiteral("set_config")));
    }
    const QString error = open(QString::fromUtf8(sql));
    switch (h.outcome) {
    case Outcome::Refused:
        EXPECT_TRUE(error.contains(QString::fromUtf8(h.why))) << error.toStdString();
        break;
    case Outcome::Runs:
        EXPECT_EQ(error, QString());
        break;
    // Nothing is asked of the error here, as the server may reject the text or run it without
    // effect. The comparison of states below is what decides.
    case Outcome::NoWrite:
        break;
    }
    // Checked for all three outcomes: a text refused with the right message still fails the test
    // if a counter has moved.
    EXPECT_EQ(state(), before) << error.toStdString();
    // The connection is still read-only for the next statement.
    EXPECT_NE(open(QStringLiteral("WITH D AS (DELETE FROM LOG_W RETURNING *) SELECT COUNT(*) AS A FROM D")),
              QString());
}

// Pairs each text with the backends it is written for: "WritingWith" has only a PostgreSQL text
// and gives at most one case, while "WriteFirst" gives one for each backend in all().
std::vector<std::tuple<Hostile, Backend>> hostileCases()
{
    std::vector<std::tuple<Hostile, Backend>> out;
    for (const Hostile& h : kHostile)
        for (Backend b : TestDatabases::all())
            if (textOn(h, b))
                out.emplace_back(h, b);
    return out;
}

// googletest needs names that are unique within the suite, and the same text runs on several
// backends, so the backend's name is added.
INSTANTIATE_TEST_SUITE_P(Texts, HostileText, ::testing::ValuesIn(hostileCases()), [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + "_" +
           TestDatabases::name(std::get<1>(info.param)).toStdString();
});

// ---- Logins with rights beyond reading -------------------------------------------------------

struct Grant
{
    const char* name;
    Backend backend;
    // Run in this order after the basic read grants, so a role has to be created before it is
    // granted anything.
    QStringList grants; // "%1": the login
    // Compared with case: PostgreSQL rows expect object names in lower case, Firebird rows the
    // right and the object, as in "INSERT em PRODFORN".
    const char* named;  // what the refusal names
};

// Each row adds rights to a login that can otherwise only read. They arrive by different paths: on
// a table, on a single column, through membership of a role, on a sequence or routine, on the
// schema, or as an attribute of the role itself (CREATEDB). A check that looked only at direct
// table grants would miss most of them. The helper role is named after the login, "%1_r", so it is
// as unique as the login.
const Grant kGrants[] = {
    {"InsertOnATable", Backend::PostgreSQL, {QStringLiteral("GRANT INSERT ON PRODFORN TO %1")}, "prodforn"},
    {"UpdateOfAColumn",
     Backend::PostgreSQL,
     {QStringLiteral("GRANT UPDATE (NMREGIAO) ON REGIAO TO %1")},
     "regiao"},
    {"ThroughARole",
     Backend::PostgreSQL,
     {QStringLiteral("CREATE ROLE %1_r"), QStringLiteral("GRANT DELETE ON PRODUTO TO %1_r"),
      QStringLiteral("GRANT %1_r TO %1")},
     "produto"},
    {"SequenceUsage", Backend::PostgreSQL, {QStringLiteral("GRANT USAGE ON SEQUENCE SEQ_W TO %1")}, "seq_w"},
    {"WritingFunction",
     Backend::PostgreSQL,
     {QStringLiteral("GRANT EXECUTE ON FUNCTION SP_LOG(TEXT) TO %1")},
     "sp_log"},
    {"CreateInTheSchema",
     Backend::PostgreSQL,
     {QStringLiteral("GRANT CREATE ON SCHEMA public TO %1")},
     "CREATE"},
    {"CreateDatabases", Backend::PostgreSQL, {QStringLiteral("ALTER ROLE %1 CREATEDB")}, "administração"},
    {"InsertOnATable",
     Backend::Firebird,
     {QStringLiteral("GRANT INSERT ON PRODFORN TO %1")},
     "INSERT em PRODFORN"},
    {"SelectableProcedureThatWrites",
     Backend::Firebird,
     {QStringLiteral("GRANT EXECUTE ON PROCEDURE SP_LOG TO %1")},
     "EXECUTE em SP_LOG"},
    {"GeneratorUsage",
     Backend::Firebird,
     {QStringLiteral("GRANT USAGE ON GENERATOR SEQ_W TO %1")},
     "USAGE em SEQ_W"},
    {"ThroughARole",
     Backend::Firebird,
     {QStringLiteral("CREATE ROLE %1_R"), QStringLiteral("GRANT UPDATE ON REGIAO TO %1_R"),
      QStringLiteral("GRANT %1_R TO %1")},
     "UPDATE em REGIAO"},
};

class ReaderCheck : public ::testing::TestWithParam<Grant>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(GetParam().backend); !why.isEmpty())
            FAIL() << why.toStdString();
        if (!servers().count(GetParam().backend))
            prepareServer(GetParam().backend);
    }
};

TEST_P(ReaderCheck, ALoginWithARightBeyondReadingIsRefused)
{
    const Grant& g = GetParam();
    const Login reader = grantedLogin(g.backend, "sup_l", {});
    // The control case: a login with the read grants alone must be accepted. Without it, a check
    // that refused every login would pass the rest of this test.
    EXPECT_NO_THROW(DBGeral::open(settingsOf(g.backend, reader), QStringLiteral("leitor")));
    // The second login uses the same connection name, so the first connection has to be gone by
    // then.
    DBGeral::close(QStringLiteral("leitor"));

    const Login login = grantedLogin(g.backend, "sup_p", g.grants);
    // Stays empty if open() accepts the login, and then both checks on the text below fail.
    QString message;
    try {
        DBGeral::open(settingsOf(g.backend, login), QStringLiteral("leitor"));
    } catch (const EUserError& e) {
        message = e.text();
    }
    // Two separate demands: the message must say that the login can change data, and it must name
    // the right or object, so that an administrator knows what to revoke.
    EXPECT_TRUE(message.contains(QStringLiteral("pode alterar dados"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(g.named))) << message.toStdString();
    // A refusal must not leave the connection open under its name, where later queries could use
    // it.
    EXPECT_FALSE(DBGeral::isOpen(QStringLiteral("leitor")));
    // The helper role is not in Server::logins, so its grants are taken back here. Only the
    // PostgreSQL row that begins with CREATE ROLE has one.
    if (g.backend == Backend::PostgreSQL && g.grants.first().startsWith(QLatin1String("CREATE ROLE")))
        write(g.backend, {QStringLiteral("DROP OWNED BY %1_r").arg(login.user)});
}

// "InsertOnATable" and "ThroughARole" each appear for two backends, so the backend's name is
// needed to keep the test names distinct.
INSTANTIATE_TEST_SUITE_P(Grants, ReaderCheck, ::testing::ValuesIn(kGrants), [](const auto& info) {
    return std::string(info.param.name) + "_" + TestDatabases::name(info.param.backend).toStdString();
});

// ---- Comments and binding, and lists of any length -------------------------------------------

class OnReader : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(GetParam()); !why.isEmpty())
            FAIL() << why.toStdString();
        if (!servers().count(GetParam()))
            prepareServer(GetParam());
        // No connection name is given, so this is the default connection, the one a TADOIBQuery
        // uses when setConnectionName is not called.
        DBGeral::open(servers().at(GetParam()).db.reader);
    }
    void TearDown() override { DBGeral::close(); }
    QString from() const
    {
        // Firebird requires a FROM clause, and RDB$DATABASE is its system table with exactly one
        // row, so the SELECT still yields one row.
        return GetParam() == Backend::Firebird ? QStringLiteral(" FROM RDB$DATABASE") : QString();
    }
};

TEST_P(OnReader, CommentsWithApostrophesAndParametersDoNotConfuseBinding)
{
    TADOIBQuery q;
    // The entries must remain separate lines when the query joins them: the first ends in a "--"
    // comment, which would otherwise swallow the columns after it. The comments and the literal
    // hold parameter names and unpaired apostrophes on purpose.
    q.SQL = QStringList{
        QStringLiteral(
            "SELECT CAST(:P_DTFINAL AS VARCHAR(10)) AS D, -- o prazo d'água: :P_DTFINAL, não :P_OUTRO"),
        QStringLiteral("  /* it's :P_DTINICIAL here */ CAST(:P_X AS VARCHAR(10)) AS X,"),
        QStringLiteral("  ':P_DTFINAL' AS L, CAST(:P_DTFINAL AS VARCHAR(10)) AS D2") + from() +
            QStringLiteral(" -- fim d'olho")};
    // Both texts are the same, so the expectations hold whichever of them the backend uses.
    q.SQL_IB = q.SQL;
    // P_DTFINAL is used twice but counts once, and P_X is the other. P_OUTRO and P_DTINICIAL
    // appear only in comments, so they must not be counted.
    EXPECT_EQ(q.Params().Count(), 2);
    q.ParamByName(QStringLiteral("P_DTFINAL")).SetAsString(QStringLiteral("14/12/2026"));
    // The value has an apostrophe of its own, to show that it arrives unchanged.
    q.ParamByName(QStringLiteral("P_X")).SetAsString(QStringLiteral("x'y"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.currentRecord().value(0).toString(), QStringLiteral("14/12/2026"));
    EXPECT_EQ(q.currentRecord().value(1).toString(), QStringLiteral("x'y"));
    EXPECT_EQ(q.currentRecord().value(2).toString().trimmed(),
              QStringLiteral(":P_DTFINAL")); // Firebird pads CHAR
    // The second use of P_DTFINAL must receive the same value as the first, although the comments
    // and the literal stand between them.
    EXPECT_EQ(q.currentRecord().value(3).toString(), QStringLiteral("14/12/2026"));
}

// A look-up left open on its only row (as the window leaves its central-branch query) holds no
// transaction on the server, so the owner of the data never waits for it.
TEST_P(OnReader, AQueryLeftOpenOnItsLastRowHoldsNoTransaction)
{
    TADOIBQuery q;
    q.SQL = QStringList{QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL")};
    q.SQL_IB = q.SQL;
    q.ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(QStringLiteral("0001"));
    q.Open();
    // There is no Next() before the check that follows: the query stays on its only row, and Eof
    // is still false.
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.currentRecord().value(0).toString().trimmed(), QStringLiteral("0001"));
    if (GetParam() == Backend::PostgreSQL) {
        // Asked while q is still open. The pattern's final "%" also takes in the aborted form of
        // the state, and the filter on the database leaves out sessions of other databases on the
        // server.
        EXPECT_EQ(
            admin(GetParam(), QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '%1' AND "
                                             "state LIKE 'idle in transaction%'")
                                  .arg(servers().at(GetParam()).db.reader.database)),
            QStringLiteral("0"));
    }
    // The row was not the end for the query: one more Next() must still work and reach Eof.
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// Thousands of regions and buyers, every one picked: the lists run far past 8 000 characters, and the
// supplier whose region and buyer sit at their ends still prints.
TEST_P(OnReader, SUP003WithEveryCodePickedPrintsWhatAllPrints)
{
    const Backend b = GetParam();
    // The fixture's connection is closed while the rows are written and opened again afterwards.
    DBGeral::close();
    // The rows stay in the shared database, so a second filling would insert the same codes again.
    static std::map<Backend, bool> filled;
    // 36 * 36 is "100" in base 36, so numbers from there on have three characters: region(0) is
    // "100", and region(2199) is 3495, or "2P3".
    const auto region = [](int i) { return QString::number(36 * 36 + i, 36).toUpper(); }; // 3 characters
    if (!filled[b]) {
        QStringList sql;
        for (int i = 0; i < 2200; ++i)
            sql << QStringLiteral("INSERT INTO REGIAO VALUES ('%1', 'Região %1')").arg(region(i));
        // Each buyer needs two rows with the same code, in OPERADOR and in COMPRADOR. The number
        // is padded with zeros to ten digits, so the last code is "ZB0000000699", twelve
        // characters long.
        for (int i = 0; i < 700; ++i)
            sql << QStringLiteral("INSERT INTO OPERADOR VALUES ('ZB%1', 'Comprador %1')")
                       .arg(i, 10, 10, QChar(u'0'))
                << QStringLiteral("INSERT INTO COMPRADOR VALUES ('ZB%1')").arg(i, 10, 10, QChar(u'0'));
        // This supplier uses the last region and, through its product, the last buyer added. If a
        // long list were cut short, its codes would be among those lost.
        sql << QStringLiteral(
                   "INSERT INTO FORNECEDOR VALUES ('ZF1', 'Fornecedor do fim da lista', '%1', 'J', NULL, "
                   "NULL, NULL, 'S')")
                   .arg(region(2199))
            << QStringLiteral(
                   "INSERT INTO PRODUTO VALUES ('ZP1', '99.99.999.9999', 'Produto do fim', 'UN', 'ZB%1')")
                   .arg(699, 10, 10, QChar(u'0'))
            << QStringLiteral("INSERT INTO PRODFORN VALUES ('ZF1', 'ZP1')");
        if (b == Backend::Firebird) {
            // One commit per statement would sync the disk thousands of times: blocks of statements.
            QStringList blocks;
            // There are 2200 + 1400 + 3 = 3603 statements, which makes 19 blocks; mid() stops at
            // the end of the list, so the last block holds 3.
            for (qsizetype i = 0; i < sql.size(); i += 200)
                blocks << QStringLiteral("EXECUTE BLOCK AS BEGIN %1; END")
                              .arg(sql.mid(i, 200).join(QStringLiteral("; ")));
            sql = blocks;
        }
        write(b, sql);
        // Set only after write() has returned, so a filling that throws is not taken as done.
        filled[b] = true;
    }
    DBGeral::open(servers().at(b).db.reader);
    // Returns the first column of every row. The query is local to the lambda, so it is gone
    // before the report runs.
    const auto codes = [&](const QString& sql) {
        TADOIBQuery q;
        q.SQL = QStringList{sql};
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.currentRecord().value(0).toString();
        return out;
    };
    // Read from the database and not rebuilt from the loops above, so the codes of the demo data
    // are in the list as well.
    const QString allRegions =
        ListFormat::encode(codes(QStringLiteral("SELECT CDREGIAO FROM REGIAO ORDER BY CDREGIAO")));
    const QString allBuyers =
        ListFormat::encode(codes(QStringLiteral("SELECT CDOPERADOR FROM COMPRADOR ORDER BY CDOPERADOR")));
    // The regions' codes alone are 2200 * 3 = 6600 characters and pass 8000 only with their
    // separators; the buyers' are 700 * 12 = 8400 without them. Fewer rows or shorter codes could
    // bring a list under the limit and leave the test proving nothing.
    ASSERT_GT(allRegions.size(), 8000);
    ASSERT_GT(allBuyers.size(), 8000);

    const Report::Definition def = Report::load(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    // Runs the report with the two lists and returns its number of rows. If `last` is given, it
    // receives the region and buyer counts printed for supplier ZF1, and stays untouched if that
    // supplier is not printed.
    const auto run = [&](const QString& regionList, const QString& buyerList, QString* last) {
        TADOIBQuery q;
        q.SQL = def.queryFor(QString()).split(u'\n');
        q.SQL_IB = def.queryFor(QStringLiteral("interbase")).split(u'\n');
        TParams& p = q.Params();
        for (int i = 0; i < p.Count(); ++i) {
            const QString n = p[i].Name();
            // Matched by prefix, so each parameter whose name begins this way gets the same list,
            // whatever follows in the name. Parameters not named in this chain get "0001".
            if (n.startsWith(QLatin1String("L_CDREGIAO")))
                p[i].SetAsString(regionList);
            else if (n.startsWith(QLatin1String("L_CDCOMPRADOR")))
                p[i].SetAsString(buyerList);
            else if (n == QLatin1String("P_DTINI") || n == QLatin1String("P_DTFIN"))
                p[i].SetAsDateTime(DateTime::fromQDate(QDate(2026, 12, 14)));
            else if (n == QLatin1String("P_NIVEL"))
                p[i].SetAsInteger(14);
            else if (n == QLatin1String("P_TPRODUTO"))
                p[i].SetAsString(QStringLiteral("T"));
            else
                p[i].SetAsString(QStringLiteral("0001"));
        }
        q.Open();
        int rows = 0;
        for (; !q.Eof(); q.Next()) {
            ++rows;
            if (last &&
                q.currentRecord().value(QStringLiteral("CDFORNEC")).toString() == QLatin1String("ZF1"))
                *last = q.currentRecord().value(QStringLiteral("QTREGIAO")).toString() + u'/' +
                        q.currentRecord().value(QStringLiteral("QTCOMPRADOR")).toString();
        }
        return rows;
    };
    // The reference: the same report with the marker for all codes in place of the lists.
    const int all = run(ListFormat::allCodes(), ListFormat::allCodes(), nullptr);
    QString counts;
    EXPECT_EQ(run(allRegions, allBuyers, &counts), all);
    // The 2200 regions and 700 buyers added above, plus 9 and 14 from the demo data. A change in
    // the demo data changes these figures. The text is empty, and the check fails, if ZF1 was not
    // printed.
    EXPECT_EQ(counts, QStringLiteral("2209/714"));
    // Guards the comparison above: two runs that both returned nothing would also be equal.
    EXPECT_GT(all, 1);
}

INSTANTIATE_TEST_SUITE_P(All, OnReader, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

// ---- PostgreSQL: values written into the text, rows that stream -------------------------------

// Each value reaches the statement as the type its place asks for, as a bound parameter did.
struct LiteralCase
{
    const char* name;
    QVariant value;
    // An expression placed after SELECT, with the value at ":V".
    const char* select;
    const char* expected;
};

// The same 42 is tried as text between commas and as a number in a sum, since its place decides
// the type: the results are ",42," and "43". The decimal keeps its scale, so 1.25 * 2 gives
// "2.50". In the last row the quotes inside the value must stay data: the comparison with 'x' is
// then false and ELSE returns the value whole. Had a quote ended the literal, the condition could
// become true and return "injetado".
const LiteralCase kLiterals[] = {
    {"QuoteAndBackslash", QStringLiteral("d'água \\ fim"), "CAST(:V AS VARCHAR(40))", "d'água \\ fim"},
    {"IntegerInText", 42, "',' || :V || ','", ",42,"},
    {"IntegerInSum", 42, ":V + 1", "43"},
    {"DateInDateArithmetic", QDate(2026, 12, 31), "CAST(CAST(:V AS DATE) + 1 AS VARCHAR(10))", "2027-01-01"},
    {"Null", QVariant(), "COALESCE(CAST(:V AS VARCHAR(10)), 'nulo')", "nulo"},
    {"Decimal", 1.25, "CAST(CAST(:V AS NUMERIC(10, 2)) * 2 AS VARCHAR(10))", "2.50"},
    {"LiteralLookingValue", QStringLiteral("x' OR '1' = '1"), "CASE WHEN :V = 'x' THEN 'injetado' ELSE :V END",
     "x' OR '1' = '1"},
};

class PostgreSQLLiteral : public ::testing::TestWithParam<LiteralCase>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(Backend::PostgreSQL); !why.isEmpty())
            FAIL() << why.toStdString();
        if (!servers().count(Backend::PostgreSQL))
            prepareServer(Backend::PostgreSQL);
        DBGeral::open(servers().at(Backend::PostgreSQL).db.reader);
    }
    void TearDown() override { DBGeral::close(); }
};

TEST_P(PostgreSQLLiteral, ReachesTheStatementAsBound)
{
    const LiteralCase& c = GetParam();
    TADOIBQuery q;
    q.SQL = QStringList{QStringLiteral("SELECT %1 AS R").arg(QString::fromUtf8(c.select))};
    // Set as a variant so that the QVariant's own type, or its being null, reaches the query;
    // setting it as a string would make every row a text case.
    q.ParamByName(QStringLiteral("V")).SetAsVariant(c.value);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.currentRecord().value(0).toString().toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Values, PostgreSQLLiteral, ::testing::ValuesIn(kLiterals),
                         [](const auto& info) { return std::string(info.param.name); });

// The server compiles no plan to machine code (JIT) for the application's sessions: a long report's
// compile takes most of a second, during which a cancel goes unheard.
TEST(PostgreSQLSession, CompilesNoPlanThatACancelCannotStop)
{
    if (const QString why = TestDatabases::missing(Backend::PostgreSQL); !why.isEmpty())
        FAIL() << why.toStdString();
    if (!servers().count(Backend::PostgreSQL))
        prepareServer(Backend::PostgreSQL);
    DBGeral::open(servers().at(Backend::PostgreSQL).db.reader);
    TADOIBQuery q;
    // Asks the session itself, so the answer is the value in force on the connection the
    // application opened, not the server's default.
    q.SQL = QStringList{QStringLiteral("SELECT current_setting('jit') AS J")};
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.currentRecord().value(0).toString(), QStringLiteral("off"));
    // q lives until the end of the test body, so it is closed explicitly before its connection is.
    q.Close();
    DBGeral::close();
}

// A statement of a trillion rows (a set-returning function in the select list streams; in FROM it
// would be gathered first): its first rows come at once, with the bound end value, and the server is
// still producing it. A statement gathered whole before its first row never gets there (a watchdog
// cancels it and the test fails).
TEST(PostgreSQLStream, TheFirstRowsComeBeforeTheResultIsComplete)
{
    if (const QString why = TestDatabases::missing(Backend::PostgreSQL); !why.isEmpty())
        FAIL() << why.toStdString();
    if (!servers().count(Backend::PostgreSQL))
        prepareServer(Backend::PostgreSQL);
    DBGeral::open(servers().at(Backend::PostgreSQL).db.reader);
    // Taken before the statement starts, because the main thread may be blocked inside Open() when
    // the watchdog needs to cancel.
    const std::shared_ptr<CancelHandle> handle = CancelHandle::of(DBGeral::connectionName());
    // Tells the watchdog that the rows have been read, so it can finish without waiting out its
    // time.
    std::promise<void> read;
    std::future<void> readFuture = read.get_future();
    std::atomic<bool> watchdogFired{false};
    std::thread watchdog([&] {
        // wait_for returns as soon as the promise is set. Only after 20 seconds without that does
        // the watchdog record the timeout and cancel the statement.
        if (readFuture.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            watchdogFired = true;
            handle->cancel();
        }
    });
    QStringList rows;
    QString running;
    try {
        TADOIBQuery q;
        q.SQL = QStringList{QStringLiteral("SELECT generate_series(1::bigint, CAST(:P_ULTIMO AS BIGINT)) AS X")};
        // The value, 10^12, does not fit in 32 bits, hence qlonglong here and BIGINT in the
        // statement.
        q.ParamByName(QStringLiteral("P_ULTIMO")).SetAsVariant(QVariant(qlonglong(1000000000000LL)));
        q.Open();
        for (int i = 0; i < 3 && !q.Eof(); ++i, q.Next())
            rows << q.currentRecord().value(0).toString();
        // Must be asked before the cancel, while the statement is still active. The asking query
        // holds the words "generate_series" itself, so pg_backend_pid() is used to leave its own
        // session out of the count.
        running = admin(Backend::PostgreSQL,
                        QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '%1' AND state = 'active' "
                                       "AND query LIKE '%generate_series%' AND pid <> pg_backend_pid()")
                            .arg(servers().at(Backend::PostgreSQL).db.reader.database));
        // Set before the cancel so that the watchdog is already released and does not count this
        // deliberate end as a timeout.
        read.set_value();
        handle->cancel(); // ends the trillion rows; the query then closes at once
    } catch (const EAbort&) {
        read.set_value();
    }
    // The watchdog may use the handle until it ends, so it is joined before the handle is
    // released. A std::thread destroyed while still joinable would also end the program.
    watchdog.join();
    handle->release();
    DBGeral::close();
    // The checks come last, after the thread is joined and the connection closed, so a failure
    // leaves nothing behind for the next test.
    EXPECT_FALSE(watchdogFired) << "no row within 20 s";
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Exactly one session was still running the statement when the first three rows had been read,
    // so they did not wait for the whole result.
    EXPECT_EQ(running, QStringLiteral("1"));
}

} // namespace
