// A report of many rows to PDF against ReportLab laying out the same rows, in the same run: pages per
// second for both and their ratio, and our peak memory at two row counts (it must stay flat).
#include "reports/ReportEngine.h"
#include "reports/ReportOutput.h"
#include "TableReport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One run in this process: the rows into a SQLite file, then the report to a PDF.
int runOnce(int rows, const QString& dir)
{
    TableReport::fill(QDir(dir).filePath(QStringLiteral("bench.db")), rows);
    const Report::Definition d = Report::parse(TableReport::kDefinition, QStringLiteral("bench.xml"));
    QElapsedTimer t;
    t.start();
    Report::PdfFileSink sink(QDir(dir).filePath(QStringLiteral("ours.pdf")), d);
    const Report::RunResult r = Report::run(d, nullptr, QStringLiteral("bench"), sink);
    std::printf("%d %lld\n", r.pages, static_cast<long long>(t.elapsed()));
    return 0;
}

struct Measure
{
    int pages = 0;
    double seconds = 0;
    long maxRssKb = 0;
};

Measure spawn(const QString& program, const QStringList& args, bool oursPrintsTime)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    Measure m;
    m.seconds = t.elapsed() / 1000.0;
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    m.pages = out.value(0).trimmed().toInt();
    if (oursPrintsTime)
        m.seconds = out.value(1).trimmed().toDouble() / 1000.0; // the report itself, not building the rows
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    m.maxRssKb = usage.ru_maxrss; // the largest child so far: run the small case first
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--run")
        return runOnce(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));

    QTemporaryDir dir;
    std::printf("%-22s %8s %8s %10s %10s\n", "", "linhas", "páginas", "segundos", "pág./s");
    long previousRss = 0;
    for (int rows : {10000, 100000}) {
        const Measure ours = spawn(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--run"), QString::number(rows), dir.path()}, true);
        std::printf("%-22s %8d %8d %10.2f %10.0f   pico de memória %ld KiB\n", "relatório (Qt)", rows, ours.pages,
                    ours.seconds, ours.pages / ours.seconds, ours.maxRssKb);
        if (rows == 100000 && previousRss > 0)
            std::printf("%-22s memória 100 mil / 10 mil linhas: %.2f\n", "", double(ours.maxRssKb) / previousRss);
        previousRss = ours.maxRssKb;
        if (rows == 100000) {
            const Measure rl = spawn(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral(BENCH_REPORTLAB_SCRIPT), QString::number(rows),
                                      QDir(dir.path()).filePath(QStringLiteral("reportlab.pdf"))},
                                     false);
            std::printf("%-22s %8d %8d %10.2f %10.0f\n", "ReportLab (LongTable)", rows, rl.pages, rl.seconds,
                        rl.pages / rl.seconds);
            std::printf("%-22s %.1f\n", "razão pág./s Qt / RL", (ours.pages / ours.seconds) / (rl.pages / rl.seconds));
        }
    }
    return 0;
}
