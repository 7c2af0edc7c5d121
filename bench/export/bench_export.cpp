// A report's rows exported to CSV and XLSX at 10 000 and 1 000 000 rows: rows per second, and each
// run's own peak memory (it must stay flat); the XLSX against Python's xlsxwriter (constant memory)
// writing the same rows from the same file in the same run.
#include "reports/ReportEngine.h"
#include "reports/ReportExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Measures exports by running each one in a process of its own, since a process's peak memory
// never goes down and one run would hide the next. Started plainly, main fills a SQLite file for
// each size and calls spawn to start this same program with --run, once each for reading alone,
// CSV and XLSX, and then the Python script. The child goes straight to runOnce, which does the
// work and reports through its exit code whether the row count was right. The table is built from
// what spawn measured from outside.
extern char** environ;

namespace {

// The fields name the five columns of the query, which fill creates in LINHAS. The check in
// runOnce counts five values per row, so a column added or removed has to be followed there as
// well.
const char* const kDefinition = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" code="BENCH" title="Bench">
  <query><sql>SELECT CODIGO, NOME, UN, PRECO, DATA FROM LINHAS ORDER BY CODIGO</sql></query>
  <bands>
    <band type="detail" height="5">
      <field name="CODIGO" prefix="Código" x="0" y="0" width="30" height="5"/>
      <field name="NOME" prefix="Produto" x="30" y="0" width="100" height="5"/>
      <field name="UN" prefix="Un." x="130" y="0" width="20" height="5"/>
      <field name="PRECO" prefix="Preço" format="#,##0.00" x="150" y="0" width="20" height="5"/>
      <field name="DATA" prefix="Data" format="dd/MM/yyyy" x="170" y="0" width="20" height="5"/>
    </band>
  </bands>
</report>)";

// The parent fills this file and the child opens it, each working out the path from folder and row
// count, for example linhas-10000.db.
QString database(const QString& dir, int rows)
{
    return QDir(dir).filePath(QStringLiteral("linhas-%1.db").arg(rows));
}

void fill(const QString& file, int rows)
{
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    c.setDatabaseName(file);
    c.open();
    QSqlQuery q(c);
    q.exec(QStringLiteral(
        "CREATE TABLE LINHAS (CODIGO VARCHAR(8), NOME VARCHAR(50), UN VARCHAR(6), PRECO NUMERIC, "
        "DATA VARCHAR(10))"));
    // The recursion counts from 1 to the row count, and the single statement commits as one
    // transaction. Row 366 gets code 00000366, price 3.66 and date 2024-01-02, as 366 % 365 is 1.
    // arg replaces only the lowest-numbered marker, %1, so printf's %08d comes through untouched.
    q.exec(
        QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                       "INSERT INTO LINHAS SELECT printf('%08d', I), 'Produto de teste número ' || I, 'UN', "
                       "I * 0.01, date('2024-01-01', '+' || (I % 365) || ' days') FROM N")
            .arg(rows));
}

// The rows read as an export reads them (the same query, each column's value taken), written nowhere:
// the part of an export's time that is the reading.
class ReadOnly final : public Report::RowSink
{
public:
    qint64 rows = 0;
    int values = 0;
    void start(const QSqlRecord&, const TParams&) override {}
    void row(const QSqlRecord& record) override
    {
        // Every value is fetched, as the cost of reading includes taking the columns out of the
        // record; the count lets runOnce check that none was missed.
        for (int i = 0; i < record.count(); ++i)
            values += record.value(i).isValid() ? 1 : 0;
        ++rows;
    }
    void finish() override {}
};

// One export in this process ("leitura": the reading alone); prints its time in milliseconds.
int runOnce(int rows, const QString& format, const QString& dir)
{
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    c.setDatabaseName(database(dir, rows));
    c.open();
    const Report::Definition d = Report::parse(kDefinition, QStringLiteral("bench.xml"));
    // Starts after the connection is open and the definition parsed, so the printed time is
    // shorter than the one spawn takes, which includes the process's start and end.
    QElapsedTimer t;
    t.start();
    if (format == QLatin1String("leitura")) {
        ReadOnly sink;
        const qint64 read = Report::readRows(d, {}, QStringLiteral("bench"), sink);
        std::printf("%lld %lld\n", static_cast<long long>(read), static_cast<long long>(t.elapsed()));
        // Exit code 0 needs all rows and five values in each: 50000 values for 10000 rows.
        return read == rows && sink.values == 5 * rows ? 0 : 1;
    }
    // The result is dereferenced at once, so the format must be a name that exportFormatOf knows;
    // main passes csv and xlsx.
    const Report::ExportFormat f = *Report::exportFormatOf(format);
    const qint64 written =
        Report::exportRows(Report::Request::build(d, {}, QStringLiteral("bench")), QStringLiteral("bench"), f,
                           QDir(dir).filePath(QStringLiteral("ours") + Report::exportSuffix(f)));
    std::printf("%lld %lld\n", static_cast<long long>(written), static_cast<long long>(t.elapsed()));
    return written == rows ? 0 : 1;
}

// Both values stay at zero when the process could not be started. On Linux the peak is given in
// KiB.
struct Measure
{
    double seconds = 0;
    long maxRssKb = 0;
};

// The child's own wall time and peak memory (wait4: this child only).
Measure spawn(const std::vector<QByteArray>& args)
{
    // The pointers lead into the byte arrays of args, which outlive the call, and the list must
    // end with a null pointer. The first entry is also the program to start and needs its full
    // path, as posix_spawn does not search PATH.
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {t.elapsed() / 1000.0, usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Comes before any other work, so a child such as "--run 10000 csv folder" does its one job
    // and never starts children itself.
    if (argc == 5 && QByteArray(argv[1]) == "--run")
        return runOnce(QByteArray(argv[2]).toInt(), QString::fromLatin1(argv[3]),
                       QString::fromLocal8Bit(argv[4]));

    // Holds databases and exports alike, and is removed with its contents when main returns.
    QTemporaryDir dir;
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray path = QFile::encodeName(dir.path());
    std::printf("%-26s %9s %9s %11s %14s\n", "", "linhas", "segundos", "linhas/s", "pico (KiB)");
    // Peaks at 10000 rows, CSV first and XLSX second. The small size must run first, because the
    // large one divides by them: 44000 KiB after 40000 prints 1.10.
    long small[2] = {0, 0};
    for (int rows : {10000, 1000000}) {
        // Filled here in the parent, so making the rows counts in no child's time or memory.
        fill(database(dir.path(), rows), rows);
        const Measure read = spawn({self, "--run", QByteArray::number(rows), "leitura", path});
        std::printf("%-26s %9d %9.2f %11.0f %14ld\n", "só a leitura (nossa)", rows, read.seconds,
                    rows / read.seconds, read.maxRssKb);
        for (int k = 0; k < 2; ++k) {
            const char* format = k == 0 ? "csv" : "xlsx";
            const Measure m = spawn({self, "--run", QByteArray::number(rows), format, path});
            std::printf("%-26s %9d %9.2f %11.0f %14ld\n", k == 0 ? "CSV (nosso)" : "XLSX (nosso)", rows,
                        m.seconds, rows / m.seconds, m.maxRssKb);
            if (rows == 10000)
                small[k] = m.maxRssKb;
            else
                std::printf("%-26s pico 1 milhão / 10 mil linhas: %.2f\n", "", double(m.maxRssKb) / small[k]);
        }
        // Reads the same database file as the exports above and goes through the same spawn, so
        // its time includes starting the interpreter just as theirs include starting this program.
        const Measure py = spawn({"/usr/bin/python3", BENCH_XLSXWRITER_SCRIPT,
                                  QFile::encodeName(database(dir.path(), rows)), path + "/python.xlsx"});
        std::printf("%-26s %9d %9.2f %11.0f %14ld\n", "XLSX (Python xlsxwriter)", rows, py.seconds,
                    rows / py.seconds, py.maxRssKb);
    }
    return 0;
}
