// The list picker over 10,000 and 100,000 buyers: opening it, filtering one keystroke, and the first key
// typed while the rows are still being read, against the baseline of reading the same rows through the
// query alone (same run, same database).
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "core/ListFormat.h"
#include "ui/dialogs/ListPicker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

struct Buyers
{
    QTemporaryDir dir;
    TADOIBQuery query;
    TDataSource source;

    explicit Buyers(int count)
    {
        const QString path = dir.filePath(QStringLiteral("compradores.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("preparo"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral(
                "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12) PRIMARY KEY, NMOPERADOR VARCHAR(40))"));
            q.exec(QStringLiteral("CREATE TABLE COMPRADOR (CDOPERADOR VARCHAR(12) PRIMARY KEY)"));
            db.transaction();
            q.prepare(QStringLiteral("INSERT INTO OPERADOR VALUES (?, ?)"));
            const QStringList names = {QStringLiteral("João"), QStringLiteral("Maria"),
                                       QStringLiteral("José"), QStringLiteral("Ana"),
                                       QStringLiteral("Conceição")};
            for (int i = 0; i < count; ++i) {
                q.addBindValue(QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')));
                q.addBindValue(names[i % names.size()] + QStringLiteral(" da Silva Comprador %1").arg(i));
                q.exec();
            }
            QSqlQuery(db).exec(QStringLiteral("INSERT INTO COMPRADOR SELECT CDOPERADOR FROM OPERADOR"));
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("preparo"));
        query.SQL = {
            QStringLiteral("SELECT COMPRADOR.CDOPERADOR, OPERADOR.NMOPERADOR FROM COMPRADOR, OPERADOR"),
            QStringLiteral(
                "WHERE (COMPRADOR.CDOPERADOR = OPERADOR.CDOPERADOR) ORDER BY COMPRADOR.CDOPERADOR")};
        new TADOIBStringField(&query, QStringLiteral("CDOPERADOR"));
        new TADOIBStringField(&query, QStringLiteral("NMOPERADOR"));
        source.DataSet = &query;
    }
};

// One database per size; the connection is the last one asked for.
Buyers& buyers(int count)
{
    static std::map<int, std::unique_ptr<Buyers>> made;
    static int open = 0;
    auto& b = made[count];
    if (!b)
        b = std::make_unique<Buyers>(count);
    if (open != count) {
        for (auto& [n, other] : made)
            if (other)
                other->query.Close();
        DBGeral::ConnectionSettings settings;
        settings.database = b->dir.filePath(QStringLiteral("compradores.db"));
        DBGeral::open(settings);
        b->query.Open();
        open = count;
    }
    return *b;
}

// Peak memory of one benchmark: the process's peak resident set is reset first (clear_refs 5), and
// its growth over the resident set before the loop is reported.
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

struct PeakMemory
{
    long before;
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        before = statusKb("VmRSS:");
    }
    void report(benchmark::State& state) const
    {
        state.counters["peak_growth_kb"] = static_cast<double>(statusKb("VmHWM:") - before);
    }
};

void BM_BaselineReadRows(benchmark::State& state)
{
    Buyers& b = buyers(static_cast<int>(state.range(0)));
    const PeakMemory peak;
    for (auto _ : state) {
        int n = 0;
        for (b.query.First(); !b.query.Eof(); b.query.Next())
            n += static_cast<int>(b.query.Fields()[1]->AsString().size());
        benchmark::DoNotOptimize(n);
    }
    peak.report(state);
}
BENCHMARK(BM_BaselineReadRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenPicker(benchmark::State& state)
{
    Buyers& b = buyers(static_cast<int>(state.range(0)));
    const QString list = ListFormat::encode({QStringLiteral("000010"), QStringLiteral("009999")});
    const PeakMemory peak;
    for (auto _ : state) {
        ListPickerDialog dialog(&b.source, QStringLiteral("CDOPERADOR"), QStringLiteral("Comprador"), list);
        dialog.show();
        QApplication::processEvents(); // laid out and painted once, the first rows in
        benchmark::DoNotOptimize(dialog.isVisible());
    }
    peak.report(state);
}
BENCHMARK(BM_OpenPicker)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening and reading every row (what the rows read in the background after opening cost in all).
void BM_OpenPickerAllRows(benchmark::State& state)
{
    Buyers& b = buyers(static_cast<int>(state.range(0)));
    const QString list = ListFormat::encode({QStringLiteral("000010"), QStringLiteral("009999")});
    const PeakMemory peak;
    for (auto _ : state) {
        ListPickerDialog dialog(&b.source, QStringLiteral("CDOPERADOR"), QStringLiteral("Comprador"), list);
        benchmark::DoNotOptimize(dialog.rowCount());
    }
    peak.report(state);
}
BENCHMARK(BM_OpenPickerAllRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One keystroke at a time: "c", "co", "con", ... as a user types "conceicao".
void BM_FilterKeystroke(benchmark::State& state)
{
    Buyers& b = buyers(static_cast<int>(state.range(0)));
    ListPickerDialog dialog(&b.source, QStringLiteral("CDOPERADOR"), QStringLiteral("Comprador"), QString());
    dialog.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(dialog.rowCount()); // every row read: the filter goes through them all
    auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("edtPesquisa"));
    const QString word = QStringLiteral("conceicao");
    int i = 0;
    for (auto _ : state) {
        search->setText(word.left(1 + i % word.size()));
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.shownRowCount());
        ++i;
    }
}
BENCHMARK(BM_FilterKeystroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The rows read so far, as the dialog's count shows them ("3 de 20500 selecionados").
int rowsRead(const ListPickerDialog& dialog)
{
    const auto* count = dialog.findChild<QLabel*>(QStringLiteral("lblContagem"));
    return count->text().section(u' ', 2, 2).toInt();
}

// A user who types at once: the picker opened and shown, a few turns of the event loop (rows coming
// in), then "c" pressed as the window system delivers it. Timed: from the key posted to its text in the
// search box, the turn of the loop that reads rows before it included. The rows the filter went through
// and the rows of the whole list: counters. Second argument 1: every row read before the key (a first
// key that shows nearly all of them).
void BM_FirstKeyWhileReading(benchmark::State& state)
{
    Buyers& b = buyers(static_cast<int>(state.range(0)));
    double readAtKey = 0, readAll = 0, slowestTurnMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<ListPickerDialog>(&b.source, QStringLiteral("CDOPERADOR"),
                                                         QStringLiteral("Comprador"), QString());
        dialog->show();
        QApplication::processEvents(); // laid out and painted
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            slowestTurnMs = std::max(slowestTurnMs, turn.nsecsElapsed() / 1e6);
        }
        if (state.range(1))
            benchmark::DoNotOptimize(dialog->rowCount());
        auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("edtPesquisa"));
        state.ResumeTiming();
        QCoreApplication::postEvent(search, new QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c")));
        while (search->text().isEmpty())
            QApplication::processEvents();
        state.PauseTiming();
        readAtKey += rowsRead(*dialog);
        readAll += dialog->rowCount();
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["rows_read_at_key"] = readAtKey / static_cast<double>(state.iterations());
    state.counters["rows_in_list"] = readAll / static_cast<double>(state.iterations());
    state.counters["slowest_read_turn_ms"] = slowestTurnMs;
}
BENCHMARK(BM_FirstKeyWhileReading)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
} // namespace

