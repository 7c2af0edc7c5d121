// Product code checks and the product lookup on a large SQLite product table.
// Databases are built once in the temp folder and reused: sup_bench_products_<rows>.db.
#include "DemoDatabases.h"
#include "core/Lumeris.h"
#include "data/DBGeral.h"
#include "data/LookupQuery.h"
#include "data/ProductData.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "ui/dialogs/ProductLookup.h"
#include "ui/dialogs/ValidEx.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int kWords = 16;
const char* const kNames[kWords] = {
    "Açúcar cristal", "Feijão carioca",     "Arroz tipo 1",     "Café torrado",
    "Óleo de soja",   "Macarrão espaguete", "Leite integral",   "Farinha de trigo",
    "Sabão em pó",    "Detergente líquido", "Biscoito maisena", "Molho de tomate",
    "Pão de forma",   "Manteiga com sal",   "Água mineral",     "Maçã gala"};

QString pathFor(int rows)
{
    return QDir::temp().filePath(QStringLiteral("sup_bench_products_%1.db").arg(rows));
}

void ensureDatabase(int rows)
{
    const QString path = pathFor(rows);
    if (QFile::exists(path))
        return;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_writer"));
        db.setDatabaseName(path + QStringLiteral(".tmp"));
        if (!db.open())
            qFatal("cannot create %s", qPrintable(path));
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        q.exec(QStringLiteral("CREATE TABLE PRODUTO (CDPRODUTO VARCHAR(10) NOT NULL PRIMARY KEY, "
                              "CDARVPROD VARCHAR(20) NOT NULL UNIQUE, NMPRODUTO VARCHAR(50) NOT NULL, "
                              "SGUNIDADE VARCHAR(6) NOT NULL, CDCOMPRADOR VARCHAR(12))"));
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO PRODUTO VALUES (?, ?, ?, 'UN', NULL)"));
        for (int i = 0; i < rows; ++i) {
            q.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("%1.%2.%3.%4")
                               .arg(i / 100000 % 100, 2, 10, QLatin1Char('0'))
                               .arg(i / 10000 % 10, 2, 10, QLatin1Char('0'))
                               .arg(i / 10 % 1000, 3, 10, QLatin1Char('0'))
                               .arg(i % 10000, 4, 10, QLatin1Char('0')));
            q.addBindValue(QString::fromUtf8(kNames[i % kWords]) +
                           QStringLiteral(" %1").arg(i * 7919 % 1000003));
            if (!q.exec())
                qFatal("insert: %s", qPrintable(q.lastError().text()));
        }
        q.exec(QStringLiteral("CREATE INDEX PRODUTO_NMPRODUTO ON PRODUTO (NMPRODUTO)"));
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_writer"));
    QFile::rename(path + QStringLiteral(".tmp"), path);
}

QString storedCode(int i)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(i / 100000 % 100, 2, 10, QLatin1Char('0'))
        .arg(i / 10000 % 10, 2, 10, QLatin1Char('0'))
        .arg(i / 10 % 1000, 3, 10, QLatin1Char('0'))
        .arg(i % 10000, 4, 10, QLatin1Char('0'));
}

// The window's product list over a database of the given size, opened as the host's connection.
struct ProductList
{
    explicit ProductList(int rows)
    {
        ensureDatabase(rows);
        DBGeral::ConnectionSettings settings;
        settings.driver = QStringLiteral("sqlite");
        settings.database = pathFor(rows);
        DBGeral::open(settings);
        Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
        query.SQL = {QStringLiteral("SELECT"),        QStringLiteral("   CDARVPROD,"),
                     QStringLiteral("   CDPRODUTO,"), QStringLiteral("   NMPRODUTO"),
                     QStringLiteral("FROM "),         QStringLiteral("   PRODUTO"),
                     QStringLiteral("ORDER BY"),      QStringLiteral("   CDARVPROD")};
        auto* code = new TADOIBStringField(&query, QStringLiteral("CDARVPROD"));
        code->DisplayLabel = QStringLiteral("Código");
        auto* id = new TADOIBStringField(&query, QStringLiteral("CDPRODUTO"));
        id->Visible = false;
        auto* name = new TADOIBStringField(&query, QStringLiteral("NMPRODUTO"));
        name->DisplayLabel = QStringLiteral("Nome");
        source.DataSet = &query;
    }
    ~ProductList() { DBGeral::close(); }
    TADOIBQuery query;
    TDataSource source;
};

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

using Clock = std::chrono::steady_clock;
double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Leaving a code edit with a valid code (ValidEx, then Dados_Produto) against the bare keyed query
// of the same code, interleaved in the same loop.
void BM_LeaveCodeEdit(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    ProductList list(rows);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    QSqlDatabase db = QSqlDatabase::database(DBGeral::connectionName());
    double raw = 0, rule = 0;
    for (auto _ : state) {
        const QString code = storedCode(pick(random));
        auto t0 = Clock::now();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT NMPRODUTO FROM PRODUTO WHERE CDARVPROD = ?"));
        q.addBindValue(code);
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0));
        auto t1 = Clock::now();
        QString working = code;
        ValidEx(&list.source, 0, working, {}, QString(), true);
        const QVariantList data = Lib00210::Dados_Produto(working);
        benchmark::DoNotOptimize(data);
        auto t2 = Clock::now();
        raw += microseconds(t1 - t0);
        rule += microseconds(t2 - t1);
        state.SetIterationTime((t2 - t1).count() / 1e9);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rule_us"] = rule / n;
    state.counters["raw_us"] = raw / n;
    state.counters["ratio"] = rule / raw;
}
BENCHMARK(BM_LeaveCodeEdit)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Opening the lookup: its first page.
void BM_LookupOpen(benchmark::State& state)
{
    ProductList list(static_cast<int>(state.range(0)));
    const long before = residentKb();
    for (auto _ : state) {
        ProductLookupDialog dialog(nullptr, &list.source, QStringLiteral("Produto"));
        benchmark::DoNotOptimize(dialog.rowsLoaded());
    }
    state.counters["rss_growth_kb"] = static_cast<double>(residentKb() - before);
}
BENCHMARK(BM_LookupOpen)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One keystroke of a search: the search box's whole text after it, and the first page for it.
const char* const kTyped[] = {"a",         "ar",   "arroz", "arroz 5", "acucar",
                              "maca gala", "xyzw", "0",     "01.0",    "0523"};

void BM_LookupKeystroke(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const char* typed = kTyped[state.range(1)];
    ProductList list(rows);
    ProductLookupDialog dialog(nullptr, &list.source, QStringLiteral("Produto"));
    const long before = residentKb();
    for (auto _ : state) {
        dialog.search(QString::fromUtf8(typed));
        benchmark::DoNotOptimize(dialog.rowsLoaded());
    }
    state.SetLabel(std::string("\"") + typed + "\" rows=" + std::to_string(dialog.rowsLoaded()));
    state.counters["rss_growth_kb"] = static_cast<double>(residentKb() - before);
}
BENCHMARK(BM_LookupKeystroke)
    ->ArgsProduct({{10000, 1000000}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})
    ->Unit(benchmark::kMillisecond);

// A word found nowhere, read to the end of the list: the background work behind one such search,
// spread over the event loop in bounded fetches.
void BM_LookupWordToTheEnd(benchmark::State& state)
{
    ProductList list(static_cast<int>(state.range(0)));
    ProductLookupDialog dialog(nullptr, &list.source, QStringLiteral("Produto"));
    int fetches = 0;
    for (auto _ : state) {
        dialog.search(QStringLiteral("xyzw"));
        for (fetches = 1; dialog.fetchMore(); ++fetches) {
        }
    }
    state.counters["fetches"] = fetches;
}
BENCHMARK(BM_LookupWordToTheEnd)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The first full page of a search on a database made by supdemo (scattered rows, realistic names,
// the search words in), on each backend whose demo database is named (DemoDatabases.h). "first" is
// the first statement of a fresh connection (caches stay as they are: restart the server and drop the
// system's caches before a run of one search for a cold figure), "warm" the same search repeated.
const char* const kDemoTyped[] = {"arroz", "sardinha", "xyzw", "acucar", "5kg arroz", "01.02"};

void BM_LookupDemoFirstPage(benchmark::State& state)
{
    const int backend = static_cast<int>(state.range(0));
    DBGeral::ConnectionSettings settings;
    if (!DemoDatabases::settings(backend, settings)) {
        state.SkipWithError("no demo database named for this backend");
        return;
    }
    const QString typed = QString::fromUtf8(kDemoTyped[state.range(1)]);
    DBGeral::open(settings);
    TADOIBQuery list;
    list.SQL = {QStringLiteral("SELECT CDARVPROD, CDPRODUTO, NMPRODUTO FROM PRODUTO ORDER BY CDARVPROD")};
    auto page = [&] {
        LookupQuery query(&list, {LookupQuery::keyField(), LookupQuery::nameField()});
        query.setSearch(typed);
        query.restart();
        return query.readPage().size();
    };
    const auto t0 = Clock::now();
    const size_t first = page();
    const double firstMs = microseconds(Clock::now() - t0) / 1000.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(page());
    state.SetLabel(std::string(DemoDatabases::kBackends[backend]) + " \"" + kDemoTyped[state.range(1)] +
                   "\" rows=" + std::to_string(first));
    state.counters["first_ms"] = firstMs;
    DBGeral::close();
}
BENCHMARK(BM_LookupDemoFirstPage)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

// The whole list in name order (nothing typed), on each demo database named: the time of the page after
// the first one ("warm": the same walk repeated, the first page read untimed before each).
void BM_LookupDemoNextPageByName(benchmark::State& state)
{
    const int backend = static_cast<int>(state.range(0));
    DBGeral::ConnectionSettings settings;
    if (!DemoDatabases::settings(backend, settings)) {
        state.SkipWithError("no demo database named for this backend");
        return;
    }
    DBGeral::open(settings);
    TADOIBQuery list;
    list.SQL = {QStringLiteral("SELECT CDARVPROD, CDPRODUTO, NMPRODUTO FROM PRODUTO ORDER BY CDARVPROD")};
    size_t rows = 0;
    for (auto _ : state) {
        LookupQuery query(&list, {LookupQuery::keyField(), LookupQuery::nameField()});
        query.setSearch(QString());
        query.setOrder(true, false);
        query.restart();
        query.readPage();
        const auto t0 = Clock::now();
        rows = query.readPage().size();
        state.SetIterationTime(microseconds(Clock::now() - t0) / 1e6);
    }
    state.SetLabel(std::string(DemoDatabases::kBackends[backend]) + " rows=" + std::to_string(rows));
    DBGeral::close();
}
BENCHMARK(BM_LookupDemoNextPageByName)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
