// The list picker over 10,000 buyers: opening it and filtering one keystroke, against the baseline
// of reading the same rows through the query alone (same run, same database).
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "core/ListFormat.h"
#include "ui/dialogs/ListPicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int kBuyers = 10000;

struct Buyers
{
    QTemporaryDir dir;
    TADOIBQuery query;
    TDataSource source;

    Buyers()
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
            for (int i = 0; i < kBuyers; ++i) {
                q.addBindValue(QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')));
                q.addBindValue(names[i % names.size()] + QStringLiteral(" da Silva Comprador %1").arg(i));
                q.exec();
            }
            QSqlQuery(db).exec(QStringLiteral("INSERT INTO COMPRADOR SELECT CDOPERADOR FROM OPERADOR"));
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("preparo"));
        DBGeral::ConnectionSettings settings;
        settings.database = path;
        DBGeral::open(settings);
        query.SQL = {
            QStringLiteral("SELECT COMPRADOR.CDOPERADOR, OPERADOR.NMOPERADOR FROM COMPRADOR, OPERADOR"),
            QStringLiteral(
                "WHERE (COMPRADOR.CDOPERADOR = OPERADOR.CDOPERADOR) ORDER BY COMPRADOR.CDOPERADOR")};
        new TADOIBStringField(&query, QStringLiteral("CDOPERADOR"));
        new TADOIBStringField(&query, QStringLiteral("NMOPERADOR"));
        source.DataSet = &query;
        query.Open();
    }
};

Buyers& buyers()
{
    static Buyers b;
    return b;
}

void BM_BaselineReadRows(benchmark::State& state)
{
    Buyers& b = buyers();
    for (auto _ : state) {
        int n = 0;
        for (b.query.First(); !b.query.Eof(); b.query.Next())
            n += static_cast<int>(b.query.Fields()[1]->AsString().size());
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BaselineReadRows)->Unit(benchmark::kMillisecond);

void BM_OpenPicker(benchmark::State& state)
{
    Buyers& b = buyers();
    const QString list = ListFormat::encode({QStringLiteral("000010"), QStringLiteral("009999")});
    for (auto _ : state) {
        ListPickerDialog dialog(&b.source, QStringLiteral("CDOPERADOR"), QStringLiteral("Comprador"), list);
        dialog.show();
        QApplication::processEvents(); // laid out and painted once
        benchmark::DoNotOptimize(dialog.selectedCount());
    }
}
BENCHMARK(BM_OpenPicker)->Unit(benchmark::kMillisecond);

// One keystroke at a time: "c", "co", "con", ... as a user types "conceicao".
void BM_FilterKeystroke(benchmark::State& state)
{
    Buyers& b = buyers();
    ListPickerDialog dialog(&b.source, QStringLiteral("CDOPERADOR"), QStringLiteral("Comprador"), QString());
    dialog.show();
    QApplication::processEvents();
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
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);
} // namespace

