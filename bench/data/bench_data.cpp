// Database benchmarks on the demo database at 1,000 and 1,000,000 products, per backend:
// opening the window (ratio 1M / 1k) and the keyed product look-up (ratio against the raw driver).
// The databases are made once in the benchmark's own folder (SUP_BENCH_DIR, else the temporary
// folder) and reused. PostgreSQL runs when the SUP_TEST_PG_* variables name a server.
#include "TfrmPedColPrecReg.h"
#include "DemoData.h"
#include "ui/controls/TApplication.h"
#include "data/DBGeral.h"
#include "ui/reports/ReportActions.h"
#include "core/Errors.h"
#include "core/Lumeris.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlite3.h>

namespace {

// Times a window's opening, its central-branch query and product look-ups by code, then prints
// ratios between those times. main makes sure a database exists for each backend and size,
// registers the benchmarks under names built from both, runs them, and divides the times that
// RatioReporter kept under those names. Each benchmark asks openDatabase for its database; that
// function remembers the last one opened, so neighbours with the same backend and size share a
// connection. sampleCodes reads through that shared connection, so it has to come after
// openDatabase.
enum Backend { kSQLite, kFirebird, kPostgreSQL };
// Indexed by Backend, so the names must stay in the enum's order. They also become part of the
// benchmark names that main looks up again for the ratios.
const char* kBackendNames[] = {"SQLite", "Firebird", "PostgreSQL"};
// BM_OpenWindowRatio takes the first entry as the small size and the second as the large one, and
// main's ratios spell out 1000 and 1000000, so a new size has to be carried over there too.
const int kSizes[] = {1000, 1000000};

QString benchDir()
{
    QString dir = qEnvironmentVariable("SUP_BENCH_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("sup-bench-data"));
    // Does nothing when the folder is already there. settingsFor comes through here for both file
    // backends, so the folder exists before a database file is looked for or made in it.
    QDir().mkpath(dir);
    return dir;
}

bool havePostgres()
{
    // The host alone decides; the port, users and password files are read later, in settingsFor.
    return !qEnvironmentVariable("SUP_TEST_PG_HOST").isEmpty();
}

// Describes a connection without opening it. admin picks the account that makes the database
// instead of the one that reads it, and changes nothing for SQLite, which gets no user. For 1000
// products the result names demo_1000.sqlite, demo_1000.fdb or the PostgreSQL database
// bench_demo_1000.
DBGeral::ConnectionSettings settingsFor(Backend backend, int products, bool admin)
{
    DBGeral::ConnectionSettings s;
    const QString base = QStringLiteral("demo_%1").arg(products);
    if (backend == kSQLite) {
        s.driver = QStringLiteral("sqlite");
        s.database = QDir(benchDir()).filePath(base + QStringLiteral(".sqlite"));
    } else if (backend == kFirebird) {
        s.driver = QStringLiteral("firebird");
        s.database = QDir(benchDir()).filePath(base + QStringLiteral(".fdb"));
        s.user = admin ? QStringLiteral("SYSDBA") : QStringLiteral("SUP_LEITOR"); // embedded: no password
    } else {
        s.driver = QStringLiteral("postgresql");
        s.database = QStringLiteral("bench_") + base;
        s.host = qEnvironmentVariable("SUP_TEST_PG_HOST");
        s.port = qEnvironmentVariable("SUP_TEST_PG_PORT").toInt();
        s.user = qEnvironmentVariable(admin ? "SUP_TEST_PG_ADMIN_USER" : "SUP_TEST_PG_USER");
        s.passwordFile = qEnvironmentVariable(admin ? "SUP_TEST_PG_ADMIN_PASSWORD_FILE" : "SUP_TEST_PG_PASSWORD_FILE");
    }
    return s;
}

bool exists(Backend backend, int products)
{
    const DBGeral::ConnectionSettings s = settingsFor(backend, products, false);
    // For SQLite and Firebird the presence of the file is the whole test, so a database is made
    // again only after its file has been deleted.
    if (backend != kPostgreSQL)
        return QFileInfo::exists(s.database);
    // A server database has no local file to look for, so a trial connection with the reader's
    // account answers instead. It has its own name, apart from the connection the benchmarks use,
    // and any EUserError counts as "not there", whatever its cause.
    try {
        DBGeral::open(s, QStringLiteral("probe"));
        DBGeral::close(QStringLiteral("probe"));
        return true;
    } catch (const EUserError&) {
        return false;
    }
}

// Makes the database unless a previous run left it.
void ensure(Backend backend, int products)
{
    if (exists(backend, products))
        return;
    std::fprintf(stderr, "Criando %s com %d produtos...\n", kBackendNames[backend], products);
    DemoOptions options;
    options.products = products;
    // The creation runs with the admin settings, so it has to be told which account the benchmarks
    // will connect with later. SQLite has no accounts and passes an empty name.
    options.readerUser = backend == kSQLite ? QString() : settingsFor(backend, products, false).user;
    DemoData::create(settingsFor(backend, products, true), options);
}

void openDatabase(Backend backend, int products)
{
    // Backend and size of the last connection opened, such as "1/1000000" for Firebird with a
    // million products. A matching key is not enough to skip the opening: isOpen must hold too, so
    // a connection closed in the meantime is opened again.
    static QString current;
    const QString key = QStringLiteral("%1/%2").arg(backend).arg(products);
    if (current == key && DBGeral::isOpen())
        return;
    DBGeral::open(settingsFor(backend, products, false));
    current = key;
}

// Creating the window runs the central-branch query; showing it runs the first activation.
void BM_OpenWindow(benchmark::State& state, Backend backend, int products)
{
    openDatabase(backend, products);
    Lumeris::setFilial(QStringLiteral("0012"));
    for (auto _ : state) {
        TfrmPedColPrecReg* form = nullptr;
        TApplication::CreateForm(form);
        form->Show();
        // Handles the events that showing the window left pending, so that their cost falls inside
        // the timed iteration.
        QApplication::processEvents();
        benchmark::DoNotOptimize(form->qryCentCompCDFILCENTCMP->AsString());
        // Deleting inside the loop makes the window's teardown part of the reported time, as in
        // openWindowOnce.
        delete form;
    }
}

// The body of BM_OpenWindow with a clock of its own, in nanoseconds. BM_OpenWindowRatio needs it
// because it changes databases between two openings and must keep that change out of the
// measurement.
qint64 openWindowOnce()
{
    QElapsedTimer timer;
    timer.start();
    TfrmPedColPrecReg* form = nullptr;
    TApplication::CreateForm(form);
    form->Show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(form->qryCentCompCDFILCENTCMP->AsString());
    delete form;
    return timer.nsecsElapsed();
}

// 1M against 1k, alternating in the same loop so that the machine's load weighs on both alike.
void BM_OpenWindowRatio(benchmark::State& state, Backend backend)
{
    Lumeris::setFilial(QStringLiteral("0012"));
    qint64 small = 0, large = 0;
    for (auto _ : state) {
        // The key differs from the previous call's, so both databases are reopened in every round;
        // this happens outside the timer of openWindowOnce.
        openDatabase(backend, kSizes[0]);
        const qint64 a = openWindowOnce();
        openDatabase(backend, kSizes[1]);
        const qint64 b = openWindowOnce();
        small += a;
        large += b;
        // In seconds: openings of 20 ms and 30 ms give 0.05. The value counts because main
        // registers this benchmark with UseManualTime.
        state.SetIterationTime(static_cast<double>(a + b) / 1e9);
    }
    // The sums are nanoseconds, turned into mean milliseconds per round: 1.2e9 over 60 rounds
    // gives 20.
    state.counters["ms_1k"] = static_cast<double>(small) / 1e6 / static_cast<double>(state.iterations());
    state.counters["ms_1M"] = static_cast<double>(large) / 1e6 / static_cast<double>(state.iterations());
    // A ratio of the two sums, not a mean of the rounds' ratios: 1.8e9 against 1.2e9 gives 1.5.
    state.counters["ratio_1M_1k"] = small > 0 ? static_cast<double>(large) / static_cast<double>(small) : 0;
}

// The central-branch query alone, as the window's refresh runs it.
void BM_CentralRefresh(benchmark::State& state, Backend backend, int products)
{
    openDatabase(backend, products);
    // One window serves the whole run. It is built before the loop and not shown, so the time
    // covers closing, binding and opening the query and reading one field.
    TfrmPedColPrecReg form;
    for (auto _ : state) {
        form.qryCentComp->Close();
        form.qryCentComp->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsVariant(QVariant(QStringLiteral("0012")));
        form.qryCentComp->Open();
        benchmark::DoNotOptimize(form.qryCentCompCDFILCENTCMP->AsString());
    }
}

// Codes of products spread over the table: the first, those at a third and a half, and the last.
// Keys are padded to seven digits, so 1000 products give 0000001, 0000333, 0000500 and 0001000.
// The callers walk round the list with a modulo on its size, so it needs at least one row.
QStringList sampleCodes(int products)
{
    QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT CDARVPROD FROM PRODUTO WHERE CDPRODUTO IN ('0000001', '%1', '%2', '%3')")
               .arg(QString::number(products / 3).rightJustified(7, u'0'),
                    QString::number(products / 2).rightJustified(7, u'0'),
                    QString::number(products).rightJustified(7, u'0')));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

// Shared by BM_LookupQuery and BM_LookupDriver; BM_LookupSqliteApi has its own copy with a ?
// placeholder. All three read column 2, the product's name, so a change to the column list must be
// made in both statements.
const QString kLookup = QStringLiteral("SELECT CDARVPROD, CDPRODUTO, NMPRODUTO FROM PRODUTO WHERE CDARVPROD = :CODE");

// The framework's way: a TADOIBQuery with the code bound, opened and read.
void BM_LookupQuery(benchmark::State& state, Backend backend, int products)
{
    openDatabase(backend, products);
    const QStringList codes = sampleCodes(products);
    // The object outlives the loop, but closing, binding and opening are repeated, and timed, for
    // each look-up.
    TADOIBQuery q;
    q.SQL = QStringList{kLookup};
    int i = 0;
    for (auto _ : state) {
        q.Close();
        q.ParamByName(QStringLiteral("CODE")).SetAsString(codes[i++ % codes.size()]);
        q.Open();
        benchmark::DoNotOptimize(q.currentRecord().value(2).toString());
    }
}

// The product picker's way: the list query stood on the picked row.
void BM_LookupLocate(benchmark::State& state, Backend backend, int products)
{
    openDatabase(backend, products);
    const QStringList codes = sampleCodes(products);
    TfrmPedColPrecReg form;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(form.qryProduto->Locate(QStringLiteral("CDARVPROD"), codes[i++ % codes.size()]));
}

// The baseline: the same statement prepared once on the Qt driver.
void BM_LookupDriver(benchmark::State& state, Backend backend, int products)
{
    openDatabase(backend, products);
    const QStringList codes = sampleCodes(products);
    QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
    // Has to come before prepare. It tells Qt that the rows are read once and in order, so none
    // need keeping for a step back.
    q.setForwardOnly(true);
    q.prepare(kLookup);
    int i = 0;
    for (auto _ : state) {
        // Qt wants the placeholder with its colon, whereas ParamByName in BM_LookupQuery takes the
        // bare name.
        q.bindValue(QStringLiteral(":CODE"), codes[i++ % codes.size()]);
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(2).toString());
    }
}

// The raw SQLite library, without Qt.
void BM_LookupSqliteApi(benchmark::State& state, int products)
{
    // Needed for sampleCodes, which reads through the framework's connection; the timed look-ups
    // use the separate read-only handle opened below.
    openDatabase(kSQLite, products);
    const QStringList codes = sampleCodes(products);
    // Converted to UTF-8 ahead of the loop, which keeps the conversion out of the time and gives
    // the bound text a stable place to live.
    std::vector<QByteArray> raw;
    for (const QString& c : codes)
        raw.push_back(c.toUtf8());
    sqlite3* db = nullptr;
    sqlite3_open_v2(settingsFor(kSQLite, products, false).database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT CDARVPROD, CDPRODUTO, NMPRODUTO FROM PRODUTO WHERE CDARVPROD = ?", -1, &stmt,
                       nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const QByteArray& code = raw[i++ % raw.size()];
        // SQLITE_STATIC makes SQLite use the bytes without copying them, which holds because raw
        // stays unchanged until the statement is finalized. Parameters count from 1, the columns
        // read below from 0.
        sqlite3_bind_text(stmt, 1, code.constData(), static_cast<int>(code.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
        // The statement must be reset before it can be bound again, and the column's text is valid
        // only until then, so the reading comes first.
        sqlite3_reset(stmt);
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Prints each benchmark as usual and keeps its time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the benchmark.
        for (const Run& r : runs)
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                times[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    // Keyed by the run name, which carries no aggregate suffix, so a median replaces the
    // repetitions stored before it. Times are in each benchmark's own unit, so only those
    // registered with the same unit may be divided.
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    // Must happen before QApplication is constructed, since that is when Qt loads its platform
    // plugin. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReportActions::setDirectory(QStringLiteral(SUP_SOURCE_DIR "/reports"));
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
    std::vector<Backend> backends = {kSQLite, kFirebird};
    if (havePostgres())
        backends.push_back(kPostgreSQL);
    else
        std::fprintf(stderr, "PostgreSQL não medido: defina SUP_TEST_PG_* (scripts/servers.sh inicia um servidor).\n");
    try {
        // Every database is in place before anything is registered; an EUserError here ends the
        // program with code 1 and nothing measured.
        for (Backend b : backends)
            for (int n : kSizes)
                ensure(b, n);
    } catch (const EUserError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    // Grouping by backend and size lets the five benchmarks of a group run on one connection, as
    // openDatabase reopens only when the key changes.
    for (Backend b : backends) {
        for (int n : kSizes) {
            // Gives names such as "LookupQuery/Firebird/1000"; the ratios at the end of main
            // rebuild the same strings, so both places must change together.
            const std::string suffix = std::string(kBackendNames[b]) + "/" + std::to_string(n);
            benchmark::RegisterBenchmark(("OpenWindow/" + suffix).c_str(), BM_OpenWindow, b, n)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("CentralRefresh/" + suffix).c_str(), BM_CentralRefresh, b, n)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("LookupQuery/" + suffix).c_str(), BM_LookupQuery, b, n)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("LookupLocate/" + suffix).c_str(), BM_LookupLocate, b, n)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("LookupDriver/" + suffix).c_str(), BM_LookupDriver, b, n)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // The round count is fixed at 60, and manual time keeps the two reopenings of each round out
    // of the result.
    for (Backend b : backends)
        benchmark::RegisterBenchmark((std::string("OpenWindowRatio/") + kBackendNames[b]).c_str(), BM_OpenWindowRatio, b)
            ->UseManualTime()
            ->Iterations(60)
            ->Unit(benchmark::kMillisecond);
    for (int n : kSizes)
        benchmark::RegisterBenchmark(("LookupSqliteApi/SQLite/" + std::to_string(n)).c_str(), BM_LookupSqliteApi, n)
            ->Unit(benchmark::kMicrosecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    DBGeral::close();

    // Prints the first time divided by the second: 30 against 20 gives 1.50. A pair is passed over
    // silently when either side has no time, for instance because a command-line filter left it
    // out, or when the divisor is not positive.
    const auto ratio = [&](const std::string& a, const std::string& b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        if (x == reporter.times.end() || y == reporter.times.end() || y->second <= 0)
            return;
        std::printf("ratio %-45s / %-45s = %.2f\n", a.c_str(), b.c_str(), x->second / y->second);
    };
    for (Backend b : backends) {
        const std::string k = kBackendNames[b];
        ratio("OpenWindow/" + k + "/1000000", "OpenWindow/" + k + "/1000");
        ratio("CentralRefresh/" + k + "/1000000", "CentralRefresh/" + k + "/1000");
        ratio("LookupQuery/" + k + "/1000000", "LookupDriver/" + k + "/1000000");
        ratio("LookupLocate/" + k + "/1000000", "LookupDriver/" + k + "/1000000");
        ratio("LookupQuery/" + k + "/1000000", "LookupQuery/" + k + "/1000");
    }
    // SQLite alone has a benchmark on its raw library, so these two stand outside the loop over
    // the backends.
    ratio("LookupQuery/SQLite/1000000", "LookupSqliteApi/SQLite/1000000");
    ratio("LookupLocate/SQLite/1000000", "LookupSqliteApi/SQLite/1000000");
    benchmark::Shutdown();
    return 0;
}
