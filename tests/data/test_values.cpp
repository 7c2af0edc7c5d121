// How values reach each backend: a date arrives as the same calendar day whatever the time zones of
// the client and of the server's session, and a null value as NULL (an empty text as an empty text),
// on SQLite, Firebird and PostgreSQL alike.
#include "TestDatabases.h"
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"
#include "core/DateTime.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>

using TestDatabases::Backend;

namespace {

const QString kConnection = QStringLiteral("valores");

// Each backend's database is made on first request and kept until the process ends, so Dates and
// Nulls share it. Map nodes don't move when other backends are added, so the returned reference
// stays valid, which ServerZone relies on.
const TestDatabases::Database& database(Backend b)
{
    static std::map<Backend, TestDatabases::Database> made;
    if (const auto it = made.find(b); it != made.end())
        return it->second;
    return made.emplace(b, TestDatabases::create(b, QStringLiteral("valores"), 5)).first->second;
}

// The client's zone while it lives: TZ, which the C library (and Qt's local time through it) reads.
class ClientZone
{
public:
    // The old state is read in the initialisers, before the body overwrites TZ. Presence is kept
    // apart from the text because an unset and an empty TZ both read back as an empty array.
    explicit ClientZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ClientZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    ClientZone(const ClientZone&) = delete;
    ClientZone& operator=(const ClientZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// PostgreSQL: the reading role's zone on the test's own database (ALTER ROLE ... IN DATABASE), for the
// sessions opened while it lives.
class ServerZone
{
public:
    // PostgreSQL applies a role's setting when a session starts, so this object must exist before
    // the connection is opened; a session already open keeps its zone.
    ServerZone(const TestDatabases::Database& db, const char* zone) : m_db(db)
    {
        TestDatabases::write(m_db, {QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET timezone = '%3'")
                                        .arg(m_db.reader.user, m_db.reader.database, QLatin1String(zone))});
    }
    ~ServerZone()
    {
        TestDatabases::write(m_db, {QStringLiteral("ALTER ROLE %1 IN DATABASE %2 RESET timezone")
                                        .arg(m_db.reader.user, m_db.reader.database)});
    }
    ServerZone(const ServerZone&) = delete;
    ServerZone& operator=(const ServerZone&) = delete;

private:
    // Only a reference is held, so the database must outlive this object, as the entries of
    // database() do.
    const TestDatabases::Database& m_db;
};

std::string backendName(Backend b)
{
    return TestDatabases::name(b).toStdString();
}

// ---- Dates -------------------------------------------------------------------------------------

struct Zones
{
    const char* name;
    const char* client;
    const char* server; // the PostgreSQL session's zone
    // Compared with what Qt reports once TZ is set, e.g. 9 * 3600 = 32400 for Tokyo.
    int clientOffset;   // seconds east of UTC at the client's midnight of 01/01/2026
};

// In each case a conversion between zones would change the day. Midnight of 01/01/2026 in Tokyo is
// 15:00 of 31/12/2025 in UTC; midnight in UTC is 21:00 of the day before in São Paulo; midnight in
// Kiritimati (UTC+14) is 23:00 of 30/12/2025 in Pago Pago (UTC-11), two calendar days back.
const Zones kZones[] = {
    {"cliente_toquio", "Asia/Tokyo", "UTC", 9 * 3600},
    {"servidor_sao_paulo", "UTC", "America/Sao_Paulo", 0},
    {"cliente_kiritimati_servidor_pago_pago", "Pacific/Kiritimati", "Pacific/Pago_Pago", 14 * 3600},
};

class Dates : public ::testing::TestWithParam<std::tuple<Backend, Zones>>
{
protected:
    // Runs even when an ASSERT has left the test body early, so the next case can open the same
    // connection name with a session of its own.
    void TearDown() override { DBGeral::close(kConnection); }
};

TEST_P(Dates, ABoundDateIsReadBackAsTheSameDay)
{
    const auto& [backend, zones] = GetParam();
    // An unavailable backend fails the test instead of skipping it, and does so before database()
    // tries to create anything there.
    if (const QString why = TestDatabases::missing(backend); !why.isEmpty())
        FAIL() << why.toStdString();
    const TestDatabases::Database& db = database(backend);
    ClientZone client(zones.client);
    // A zone name the system doesn't know could leave the client at another offset, and the case
    // would then pass without testing its zone.
    ASSERT_EQ(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).offsetFromUtc(), zones.clientOffset)
        << "the client's zone did not take";
    // Held by pointer because only PostgreSQL needs it, yet it must last to the end of the body.
    // It is destroyed before TearDown closes the connection, which is harmless since the reset
    // only affects later sessions.
    std::unique_ptr<ServerZone> server;
    if (backend == Backend::PostgreSQL)
        server = std::make_unique<ServerZone>(db, zones.server);
    DBGeral::open(db.reader, kConnection);
    if (backend == Backend::PostgreSQL) {
        QSqlQuery zone(QSqlDatabase::database(kConnection));
        ASSERT_TRUE(zone.exec(QStringLiteral("SHOW TimeZone")) && zone.next());
        ASSERT_EQ(zone.value(0).toString().toStdString(), zones.server) << "the session's zone did not take";
    }

    TADOIBQuery q;
    q.setConnectionName(kConnection);
    // Each column carries the name of its parameter, so the loop below can look the result up by
    // the name it was bound with.
    q.SQL << QStringLiteral("SELECT DATE(:DTINI) AS DTINI, DATE(:DTFIN) AS DTFIN, DATE(:DTBIS) AS DTBIS");
    // RDB$DATABASE is Firebird's one-row system table, used here to get exactly one row.
    q.SQL_IB << QStringLiteral("SELECT CAST(:DTINI AS DATE) AS DTINI, CAST(:DTFIN AS DATE) AS DTFIN,"
                               " CAST(:DTBIS AS DATE) AS DTBIS FROM RDB$DATABASE");
    // The first and last days of a year, where a shift of one day could also change the year, and
    // a leap day.
    const std::pair<const char*, QDate> dates[] = {
        {"DTINI", QDate(2026, 1, 1)}, {"DTFIN", QDate(2026, 12, 31)}, {"DTBIS", QDate(2024, 2, 29)}};
    for (const auto& [name, date] : dates)
        q.ParamByName(QString::fromLatin1(name)).SetAsDateTime(DateTime::fromQDate(date));
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    for (const auto& [name, date] : dates) {
        // Only the first ten characters, yyyy-MM-dd, are compared, so a time after the date
        // doesn't matter. Text that is no ISO date gives an invalid QDate, which equals none of
        // the expected days.
        const QVariant read = q.currentRecord().value(QString::fromLatin1(name));
        EXPECT_EQ(QDate::fromString(read.toString().left(10), Qt::ISODate), date)
            << name << " read back as " << read.toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Dates,
                         ::testing::Combine(::testing::ValuesIn(TestDatabases::all()), ::testing::ValuesIn(kZones)),
                         [](const auto& info) {
                             return backendName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// ---- Nulls -------------------------------------------------------------------------------------

struct Value
{
    const char* name;
    std::function<void(TParam&)> assign; // nothing: the parameter is never assigned
    const char* meaning;                 // what the statement makes of it
};

// QString() is null while QStringLiteral("") is empty but not null, and the two must stay
// distinct. NaN stands for a date with no value. The nullptr entry makes an empty std::function,
// which the test checks for before calling.
const Value kValues[] = {
    {"texto_nulo", [](TParam& p) { p.SetAsString(QString()); }, "nulo"},
    {"variante_nula", [](TParam& p) { p.SetAsVariant(QVariant()); }, "nulo"},
    {"sem_valor", nullptr, "nulo"},
    {"data_vazia", [](TParam& p) { p.SetAsDateTime(std::numeric_limits<double>::quiet_NaN()); }, "nulo"},
    {"texto_vazio", [](TParam& p) { p.SetAsString(QStringLiteral("")); }, "vazio"},
    {"texto", [](TParam& p) { p.SetAsString(QStringLiteral("SUL")); }, "texto"},
};

class Nulls : public ::testing::TestWithParam<std::tuple<Backend, Value>>
{
protected:
    void TearDown() override { DBGeral::close(kConnection); }
};

TEST_P(Nulls, OneMeaningOnEveryBackend)
{
    const auto& [backend, value] = GetParam();
    if (const QString why = TestDatabases::missing(backend); !why.isEmpty())
        FAIL() << why.toStdString();
    DBGeral::open(database(backend).reader, kConnection);
    TADOIBQuery q;
    q.setConnectionName(kConnection);
    // IS NULL has to be tested first: NULL = '' is not true in SQL, so a null would otherwise end
    // up as 'texto'. V appears twice, and its single assignment must reach both places.
    q.SQL << QStringLiteral("SELECT CASE WHEN :V IS NULL THEN 'nulo' WHEN :V = '' THEN 'vazio' ELSE 'texto' END AS R");
    // The casts give the parameter a type, which Firebird can't infer from IS NULL alone.
    q.SQL_IB << QStringLiteral("SELECT CASE WHEN CAST(:V AS VARCHAR(20)) IS NULL THEN 'nulo'"
                               " WHEN CAST(:V AS VARCHAR(20)) = '' THEN 'vazio' ELSE 'texto' END AS R FROM RDB$DATABASE");
    if (value.assign)
        value.assign(q.ParamByName(QStringLiteral("V")));
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    // Firebird treats the literals as fixed-length CHAR, so 'nulo' can come back padded to the
    // five characters of 'texto'; trimming removes that.
    EXPECT_EQ(q.currentRecord().value(0).toString().trimmed().toStdString(), value.meaning);
}

INSTANTIATE_TEST_SUITE_P(Backends, Nulls,
                         ::testing::Combine(::testing::ValuesIn(TestDatabases::all()), ::testing::ValuesIn(kValues)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, hence backend plus case name.
                             return backendName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
