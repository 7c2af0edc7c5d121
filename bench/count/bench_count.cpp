// The count of the filter window on the 1M-product demo database, per backend: the time from the last
// change of a filter to the count shown (the window's own process, its own worker connection), against
// reading the report's query to its end to know the same number; each side a process of its own, its
// wall time and peak memory (wait4).
//   bench_count [SQLITE_FILE]   SQLite: the file (default /work/demo/demo1m.db); PostgreSQL and Firebird
//                               when the SUP_TEST_PG_* and SUP_TEST_FB_* variables name servers (the
//                               demo made there once: PostgreSQL a database, Firebird a file in
//                               SUP_TEST_FB_DIR; Firebird's takes about twenty minutes), or the demos
//                               SUP_BENCH_DEMO_PG / _FB name (DemoDatabases.h).
#include "TfrmPedColPrecReg.h"
#include "DemoData.h"
#include "TestServers.h"
#include "core/Errors.h"
#include "core/Lumeris.h"
#include "data/DBGeral.h"
#include "reports/ReportCount.h"
#include "ui/controls/TApplication.h"
#include "ui/reports/ReportActions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kProducts = 1000000;

DBGeral::ConnectionSettings settingsFor(const QString& driver, const QString& database, bool admin = false)
{
    const TestServers::Role role = admin ? TestServers::Role::Admin : TestServers::Role::Reader;
    DBGeral::ConnectionSettings s;
    if (driver == QLatin1String("postgresql"))
        s = TestServers::settings(TestServers::Server::PostgreSQL, role);
    else if (driver == QLatin1String("firebird"))
        s = TestServers::settings(TestServers::Server::Firebird, role);
    s.driver = driver;
    s.database = database;
    return s;
}

// The window on the database with a valid week, every region and buyer, ordered by code.
TfrmPedColPrecReg* openWindow(const DBGeral::ConnectionSettings& s)
{
    DBGeral::open(s);
    ReportActions::setDirectory(QStringLiteral(SUP_SOURCE_DIR "/reports"));
    Lumeris::setFilial(QStringLiteral("0012"));
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
    TfrmPedColPrecReg* form = nullptr;
    TApplication::CreateForm(form);
    form->Show();
    if (!QTest::qWaitFor([&] { return !form->primAtivacao(); }, 10000)) // the first activation has run
        throw EUserError(QStringLiteral("A janela não foi ativada."));
    form->depDataIni->SetDate(DateTime::EncodeDate(2026, 12, 21));
    form->depDataFin->SetDate(DateTime::EncodeDate(2026, 12, 27));
    return form;
}

bool settle(TfrmPedColPrecReg& w)
{
    return QTest::qWaitFor([&] { return !w.countPending(); }, 120000);
}

// The window's side: the filters changed (ordering by level 2, then back by code), the time until the
// count is shown, each change; prints the milliseconds of each and the line.
int childCount(const DBGeral::ConnectionSettings& s)
{
    TfrmPedColPrecReg* w = openWindow(s);
    if (!settle(*w))
        return 3;
    std::vector<qint64> times;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer t;
        t.start();
        if (i % 2 == 0) {
            w->rbtAlfaNiv->setChecked(true);
            w->speNivel->setText_(QStringLiteral("2"));
        } else {
            w->rbtCodigo->setChecked(true);
        }
        if (!settle(*w))
            return 3;
        times.push_back(t.elapsed());
    }
    std::sort(times.begin(), times.end());
    std::printf("%lld %lld %s\n", static_cast<long long>(times.front()), static_cast<long long>(times[times.size() / 2]),
                w->lblContagem->text().toUtf8().constData());
    delete w;
    return 0;
}

class Counting final : public Report::RowSink
{
public:
    void start(const QSqlRecord&, const TParams&) override {}
    void row(const RowValues&) override { ++rows; }
    void finish() override {}
    qint64 rows = 0;
};

// Reading the report's query to its end, with the window's own parameters, to know how many rows.
int childRead(const DBGeral::ConnectionSettings& s)
{
    TfrmPedColPrecReg* w = openWindow(s);
    const Report::Definition d = Report::load(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    QElapsedTimer t;
    t.start();
    Counting sink;
    Report::readRows(d, Report::paramsFrom(w->rpddPadrao), DBGeral::connectionName(), sink);
    std::printf("%lld %lld %lld linhas lidas\n", static_cast<long long>(t.elapsed()), static_cast<long long>(t.elapsed()),
                static_cast<long long>(sink.rows));
    delete w;
    return 0;
}

struct Measure
{
    double seconds = 0;
    long maxRssKb = 0;
    QByteArray out;
};

Measure spawn(const std::vector<QByteArray>& args)
{
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    QTemporaryFile out;
    out.open();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 1);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m{t.elapsed() / 1000.0, usage.ru_maxrss, {}};
    out.seek(0);
    m.out = out.readAll().trimmed();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        m.out = "falhou: " + m.out;
    return m;
}

void compare(const char* backend, const QByteArray& driver, const QByteArray& database)
{
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    for (const char* side : {"count", "read"}) {
        const Measure m = spawn({self, "--child", side, driver, database});
        const QList<QByteArray> parts = m.out.split(' ');
        std::printf("%-11s %-34s %8s ms (mín.) %8s ms (mediana) %9.2f s %8ld KiB  %s\n", backend,
                    QByteArray(side) == "count" ? "contagem: da mudança à contagem" : "leitura da consulta até o fim",
                    parts.value(0).constData(), parts.value(1).constData(), m.seconds, m.maxRssKb,
                    m.out.mid(parts.value(0).size() + parts.value(1).size() + 2).constData());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        const DBGeral::ConnectionSettings s =
            settingsFor(QString::fromLatin1(argv[3]), QString::fromLocal8Bit(argv[4]));
        try {
            return QByteArray(argv[2]) == "count" ? childCount(s) : childRead(s);
        } catch (const EUserError& e) {
            std::printf("%s\n", e.text().toUtf8().constData());
            return 1;
        }
    }
    const QByteArray sqlite = argc > 1 ? QByteArray(argv[1]) : QByteArray("/work/demo/demo1m.db");
    if (QFileInfo::exists(QString::fromLocal8Bit(sqlite)))
        compare("SQLite", "sqlite", sqlite);
    else
        std::fprintf(stderr, "SQLite não medido: %s não existe (supdemo --database F --products 1000000).\n",
                     sqlite.constData());
    // The demo on a server, made there once.
    const auto onServer = [](const char* backend, const QString& driver, const QString& database) {
        try {
            DBGeral::open(settingsFor(driver, database), QStringLiteral("probe"));
            DBGeral::close(QStringLiteral("probe"));
        } catch (const EUserError&) {
            std::fprintf(stderr, "Criando %s com %d produtos...\n", backend, kProducts);
            DemoOptions options;
            options.products = kProducts;
            options.readerUser = settingsFor(driver, database).user;
            options.adminUser = settingsFor(driver, database, true).user;
            try {
                DemoData::create(settingsFor(driver, database, true), options);
            } catch (const EUserError& e) {
                std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
                return false;
            }
        }
        compare(backend, driver.toUtf8(), database.toUtf8());
        return true;
    };
    bool ok = true;
    if (!TestServers::missing(TestServers::Server::PostgreSQL).isEmpty())
        std::fprintf(stderr, "PostgreSQL não medido: defina SUP_TEST_PG_* (scripts/servers.sh inicia um servidor).\n");
    else
        ok = onServer("PostgreSQL", QStringLiteral("postgresql"),
                      qEnvironmentVariable("SUP_BENCH_DEMO_PG", QStringLiteral("bench_contagem_%1").arg(kProducts))) &&
             ok;
    if (!TestServers::missing(TestServers::Server::Firebird).isEmpty())
        std::fprintf(stderr, "Firebird não medido: defina SUP_TEST_FB_* (scripts/servers.sh inicia um servidor).\n");
    else
        ok = onServer("Firebird", QStringLiteral("firebird"),
                      qEnvironmentVariable("SUP_BENCH_DEMO_FB", QDir(TestServers::firebirdFolder())
                                                                    .filePath(QStringLiteral("bench_contagem_%1.fdb").arg(kProducts)))) &&
             ok;
    return ok ? 0 : 1;
}
