// The preview's find over a long report: the pages spooled into a preview (pictures and their texts),
// then a text searched that only the last page holds, so that every page's texts are read.
// Side by side in one run, each a whole process: the spool alone, and the spool plus the find; at two
// report lengths, with peak memory, which must not grow with the pages.
#include "reports/ReportEngine.h"
#include "reports/ReportOutput.h"
#include "TableReport.h"
#include "ui/reports/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    return 0;
}
