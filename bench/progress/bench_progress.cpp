// How soon a report run shows its progress, and how soon a cancel gives the window back: SUP003 printed
// to PDF from the SUP00300 window on the 1M-product demo, cancelled before its first row and amid its
// rows. Each measure is a whole process of its own (its peak memory printed beside it).
#include "TfrmPedColPrecReg.h"
#include "Sup00300Bench.h"
#include "core/DateTime.h"
#include "core/Lumeris.h"
#include "data/DBGeral.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "reports/ReportOutput.h"
#include "reports/ReportRun.h"
#include "ui/reports/ReportActions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

// One print in this process, cancelled `cancelAfterMs` after the command, or that long after the first
// row when afterFirstRow. Prints: first progress, first row, cancel to idle (ms; -1: did not happen).
int child(const QString& database, int cancelAfterMs, bool afterFirstRow)
{
    DBGeral::ConnectionSettings s;
    s.driver = QStringLiteral("sqlite");
    s.database = database;
    DBGeral::open(s);
    QTemporaryDir out;
    BenchAnswers answers;
    answers.pdf = out.filePath(QStringLiteral("coleta.pdf"));
    Sup00300Bench::prepare(answers);
    TfrmPedColPrecReg window;
    Sup00300Bench::activate(window);

    QElapsedTimer clock;
    qint64 shown = -1, firstRow = -1, cancelledAt = -1;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* p = window.findChild<QProgressDialog*>(QStringLiteral("dlgProgresso"));
        if (!p || !p->isVisible())
            return;
        if (shown < 0)
            shown = clock.elapsed();
        if (firstRow < 0 && p->labelText().contains(QStringLiteral(" linhas")))
            firstRow = clock.elapsed();
        const qint64 from = afterFirstRow ? firstRow : 0;
        if (cancelledAt < 0 && (!afterFirstRow || firstRow >= 0) && clock.elapsed() - from >= cancelAfterMs) {
            cancelledAt = clock.elapsed();
            for (QPushButton* b : p->findChildren<QPushButton*>())
                b->click();
        }
    });
    watch.start();
    clock.start();
    Dispatch::guard([&] { ReportActions::print(window); });
    const qint64 idle = clock.elapsed();
    watch.stop();
    std::printf("%lld %lld %lld %d\n", static_cast<long long>(shown), static_cast<long long>(firstRow),
                static_cast<long long>(cancelledAt < 0 ? -1 : idle - cancelledAt),
                QFile::exists(answers.pdf) ? 1 : 0);
    for (const QString& s : answers.said)
        std::fprintf(stderr, "%s\n", qPrintable(s));
    return 0;
}

// The servers have no 1M demo here: a statement that streams rows for long stands in for it.
const char* const kStream = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" code="LONGO" title="Longo">
  <page size="A4" left="10" top="10" right="10" bottom="10" font="DejaVu Sans" font-size="8"/>
  <query><sql>SELECT generate_series(1, 2000000000) AS N</sql>
    <sql database="interbase">SELECT A.RDB$TYPE AS N FROM RDB$TYPES A CROSS JOIN RDB$TYPES B CROSS JOIN RDB$TYPES C CROSS JOIN RDB$TYPES D</sql></query>
  <bands>
    <band type="detail" height="5"><field name="N" x="0" y="0" width="40" height="5"/></band>
  </bands>
</report>)";

// A run on a test server without a window: first progress, then a cancel 1 s after the first row.
int serverChild(const QString& driver)
{
    const QByteArray p = driver == QLatin1String("postgresql") ? "SUP_TEST_PG_" : "SUP_TEST_FB_";
    DBGeral::ConnectionSettings s;
    s.driver = driver;
    s.host = qEnvironmentVariable(p + "HOST");
    s.port = qEnvironmentVariable(p + "PORT").toInt();
    s.database = qEnvironmentVariable(p + "DB");
    s.user = qEnvironmentVariable(p + "USER");
    s.passwordFile = qEnvironmentVariable(p + "PASSWORD_FILE");
    DBGeral::open(s);
    const Report::Definition d = Report::parse(kStream, QStringLiteral("longo.xml"));
    QTemporaryDir out;
    Report::BackgroundRun run(DBGeral::connectionName());
    QElapsedTimer clock;
    qint64 firstRow = -1, cancelledAt = -1;
    QObject::connect(&run, &Report::BackgroundRun::progressed, &run, [&](qint64 rows, int) {
        if (firstRow < 0 && rows > 0)
            firstRow = clock.elapsed();
    });
    QTimer cancel;
    cancel.setInterval(1);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (firstRow >= 0 && cancelledAt < 0 && clock.elapsed() - firstRow >= 1000) {
            cancelledAt = clock.elapsed();
            run.cancel();
        }
    });
    QEventLoop loop;
    QObject::connect(&run, &Report::BackgroundRun::finished, &loop, &QEventLoop::quit);
    clock.start();
    const QString pdf = out.filePath(QStringLiteral("longo.pdf"));
    run.start([&](const QString& connection, const Report::Progress& step) {
        Report::PdfFileSink sink(pdf, d);
        return Report::run(d, Report::ParamFill(), connection, sink, step).rows;
    });
    cancel.start();
    loop.exec();
    std::printf("-1 %lld %lld %d\n", static_cast<long long>(firstRow),
                static_cast<long long>(cancelledAt < 0 ? -1 : clock.elapsed() - cancelledAt), QFile::exists(pdf) ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--server")
        return serverChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]) == "1");

    const QString database = qEnvironmentVariable("SUP_BENCH_DEMO", QStringLiteral("/work/demo/demo1m.db"));
    if (!QFile::exists(database)) {
        std::fprintf(stderr, "Sem a base de demonstração %s (SUP_BENCH_DEMO).\n", qPrintable(database));
        return 1;
    }
    std::printf("SQLite, %s\n", qPrintable(database));
    std::printf("%-34s %14s %14s %18s %14s %8s\n", "cancelado", "progresso (ms)", "1ª linha (ms)",
                "cancelar→livre (ms)", "pico (KiB)", "arquivo");
    const struct
    {
        const char* name;
        int ms;
        bool afterFirstRow;
    } cases[] = {{"100 ms após o comando", 100, false}, {"1 s após a 1ª linha", 1000, true}};
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), database, QString::number(c.ms), c.afterFirstRow ? QStringLiteral("1") : QStringLiteral("0")});
            p.waitForFinished(-1);
            const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            rusage usage{};
            getrusage(RUSAGE_CHILDREN, &usage); // the largest child so far
            std::printf("%-34s %14s %14s %18s %14ld %8s\n", c.name, qPrintable(f.value(0)), qPrintable(f.value(1)),
                        qPrintable(f.value(2)), usage.ru_maxrss, f.value(3).trimmed() == QLatin1String("1") ? "sim" : "não");
            std::fflush(stdout);
        }
    }
    for (const char* server : {"postgresql", "firebird"}) {
        if (qEnvironmentVariableIsEmpty(server[0] == 'p' ? "SUP_TEST_PG_HOST" : "SUP_TEST_FB_HOST")) {
            std::printf("%s: sem servidor de teste (scripts/servers.sh)\n", server);
            continue;
        }
        for (int round = 0; round < 3; ++round) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--server"), QString::fromLatin1(server)});
            p.waitForFinished(-1);
            const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            std::printf("%-34s %14s %14s %18s %14s %8s\n", qPrintable(QStringLiteral("%1, 1 s após a 1ª linha").arg(QLatin1String(server))),
                        "–", qPrintable(f.value(1)), qPrintable(f.value(2)), "–",
                        f.value(3).trimmed() == QLatin1String("1") ? "sim" : "não");
            std::fflush(stdout);
        }
    }
    return 0;
}
