// The preview's find over a long report: the pages spooled into a preview (pictures and their texts),
// then a text searched that only the last page holds, so that every page's texts are read.
// Side by side in one run, each a whole process: the spool alone, and the spool plus the find; at two
// report lengths, with peak memory, which must not grow with the pages.
// Then SUP003 previewed from the SUP00300 window on the 1M demo of each backend named (DemoDatabases.h):
// the time from the command to its first page painted in the preview, each run a process of its own.
#include "DemoDatabases.h"
#include "Sup00300Bench.h"
#include "TableReport.h"
#include "reports/PageSpool.h"
#include "reports/ReportEngine.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

// One run in this process; prints pages, spool ms, find ms (-1 without the find).
int runOnce(int rows, const QString& dir, bool find)
{
    // The last row's name is the only one with "Açúcar".
    TableReport::fill(QDir(dir).filePath(QStringLiteral("bench-%1.db").arg(rows)), rows, QStringLiteral("Açúcar cristal"));
    const Report::Definition d = Report::parse(TableReport::kDefinition, QStringLiteral("bench.xml"));
    Report::ReportPreview preview(d); // not shown: its find reads the spool all the same
    QElapsedTimer t;
    t.start();
    Report::run(d, nullptr, QStringLiteral("bench"), preview.spool());
    const qint64 spoolMs = t.elapsed();
    qint64 findMs = -1;
    if (find) {
        t.restart();
        const bool found = preview.find(QStringLiteral("ACUCAR CRISTAL"));
        findMs = t.elapsed();
        if (!found || preview.currentPage() != preview.pageCount() - 1)
            return 1;
    }
    Report::PageSpool& spool = preview.spool();
    std::printf("%d %lld %lld\n", spool.count(), static_cast<long long>(spoolMs), static_cast<long long>(findMs));
    return 0;
}

struct Measure
{
    int pages = 0;
    double spoolSeconds = 0, findSeconds = 0;
    long maxRssKb = 0;
    bool ok = false;
};

Measure spawn(int rows, const QString& dir, bool find)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--run"), QString::number(rows), dir, find ? QStringLiteral("find") : QStringLiteral("spool")});
    p.waitForFinished(-1);
    Measure m;
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    m.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && out.size() == 3;
    m.pages = out.value(0).toInt();
    m.spoolSeconds = out.value(1).toDouble() / 1000.0;
    m.findSeconds = out.value(2).trimmed().toDouble() / 1000.0;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    m.maxRssKb = usage.ru_maxrss; // the largest child so far: the runs go from small to large
    return m;
}

// The rows the progress says were read ("Gerando "…": 2.810 de 3.718 itens…", "Gerando "…": 1 item…"),
// 0 before the first.
qint64 rowsDone(const QString& label)
{
    static const QRegularExpression done(QStringLiteral("\": ([0-9.]+) (de|item|itens)\\b"));
    const QRegularExpressionMatch m = done.match(label);
    return m.hasMatch() ? m.captured(1).remove(u'.').toLongLong() : 0;
}

// SUP003 previewed from the window in this process (every region and buyer, validity 2000–2040, branch
// 0012), the preview closed as soon as its first page is painted, which cancels the rest. Prints: first
// row counted in the progress, first page painted, close to the window free again (ms; -1: did not
// happen) and this process's peak resident set (KiB).
int sup003Child(int backend)
{
    DBGeral::ConnectionSettings s;
    if (!DemoDatabases::settings(backend, s))
        return 2;
    DBGeral::open(s);
    BenchAnswers answers;
    Sup00300Bench::prepare(answers);
    TfrmPedColPrecReg window;
    Sup00300Bench::activate(window);

    constexpr qint64 kGiveUpMs = 300000;
    QElapsedTimer clock;
    qint64 firstRow = -1, firstPage = -1, closedAt = -1;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("dlgProgresso"));
        if (firstRow < 0 && progress && rowsDone(progress->labelText()) > 0)
            firstRow = clock.elapsed();
        auto* preview = window.findChild<Report::ReportPreview*>();
        if (closedAt < 0 && preview && preview->isVisible() && preview->pageCount() > 0) {
            preview->grab(); // painted: the page drawn from the spool, as on screen
            firstPage = clock.elapsed();
            closedAt = firstPage;
            preview->close();
        } else if (closedAt < 0 && clock.elapsed() > kGiveUpMs && progress) {
            closedAt = clock.elapsed();
            for (QPushButton* b : progress->findChildren<QPushButton*>())
                b->click();
        }
    });
    watch.start();
    clock.start();
    Dispatch::guard([&] { ReportActions::preview(window); });
    const qint64 idle = clock.elapsed();
    watch.stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %lld %lld %ld\n", static_cast<long long>(firstRow), static_cast<long long>(firstPage),
                static_cast<long long>(closedAt < 0 ? -1 : idle - closedAt), usage.ru_maxrss);
    for (const QString& said : answers.said)
        std::fprintf(stderr, "%s\n", qPrintable(said));
    return 0;
}

// Three runs of SUP003's preview on each backend whose demo is named.
void sup003Runs()
{
    std::printf("SUP003 na visualização, base de demonstração de 1M produtos\n");
    std::printf("%-12s %14s %18s %22s %14s\n", "banco", "1ª linha (ms)", "1ª página (ms)", "fechar→livre (ms)",
                "pico (KiB)");
    for (int backend = 0; backend < 3; ++backend) {
        DBGeral::ConnectionSettings unused;
        if (!DemoDatabases::settings(backend, unused)) {
            std::printf("%-12s sem base de demonstração nomeada\n", DemoDatabases::kBackends[backend]);
            continue;
        }
        for (int round = 0; round < 3; ++round) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sup003"), QString::number(backend)});
            p.waitForFinished(-1);
            const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || f.size() != 4) {
                std::printf("%-12s a execução falhou\n", DemoDatabases::kBackends[backend]);
                continue;
            }
            std::printf("%-12s %14s %18s %22s %14s\n", DemoDatabases::kBackends[backend], qPrintable(f.value(0)),
                        qPrintable(f.value(1)), qPrintable(f.value(2)), qPrintable(f.value(3).trimmed()));
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--sup003")
        return sup003Child(QByteArray(argv[2]).toInt());
    if (argc == 2 && QByteArray(argv[1]) == "--only-sup003") {
        sup003Runs();
        return 0;
    }
    if (argc == 5 && QByteArray(argv[1]) == "--run")
        return runOnce(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]) == "find");

    QTemporaryDir dir;
    std::printf("%-16s %8s %8s %12s %12s %10s %14s\n", "", "linhas", "páginas", "spool (s)", "busca (s)",
                "pág./s", "pico (KiB)");
    long first = 0;
    for (int rows : {10000, 100000}) {
        for (bool find : {false, true}) {
            const Measure m = spawn(rows, dir.path(), find);
            if (!m.ok) {
                std::fprintf(stderr, "a execução de %d linhas falhou\n", rows);
                return 1;
            }
            std::printf("%-16s %8d %8d %12.2f %12s %10s %14ld\n", find ? "spool + busca" : "spool", rows, m.pages,
                        m.spoolSeconds, find ? QByteArray::number(m.findSeconds, 'f', 3).constData() : "-",
                        find ? QByteArray::number(m.pages / std::max(m.findSeconds, 0.001), 'f', 0).constData() : "-",
                        m.maxRssKb);
            if (rows == 10000 && find)
                first = m.maxRssKb;
            if (rows == 100000 && find && first > 0)
                std::printf("%-16s pico 100 mil / 10 mil linhas (com a busca): %.2f\n\n", "", double(m.maxRssKb) / first);
        }
    }
    sup003Runs();
    return 0;
}
