// SUP003's rows exported as a scheduled job exports them: the host's headless export
// (`suphost --headless ... --command export`) of all regions and buyers on the demo database, at
// 100 000 and 1 000 000 products, on SQLite and (with a server) PostgreSQL, against Python's csv module
// writing the same rows read from the same database with the same parameters (csv_sup003.py), in the
// same run. Every side is a process of its own, timed whole, with its own peak resident set (wait4);
// the two CSV files are compared byte by byte. The XLSX export beside them: written at 100 000, refused
// at 1 000 000 (more rows than a sheet holds).
#include "HostConfig.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

const QString kReport = QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml");

struct Measure
{
    int status = -1; // the exit status; -1: it did not end by itself
    double seconds = 0;
    double rssMiB = 0;
    QString out; // standard output and error
};

// Runs a program as a child and waits for it: its wall time, its own peak resident set, its output.
Measure spawn(const QStringList& args, const QString& outFile)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : bytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outPath = QFile::encodeName(outFile);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Measure m;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return m;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = t.nsecsElapsed() / 1e9;
    m.rssMiB = usage.ru_maxrss / 1024.0;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile f(outFile);
    if (f.open(QIODevice::ReadOnly))
        m.out = QString::fromUtf8(f.readAll()).trimmed();
    return m;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

qint64 lines(const QString& path)
{
    QFile f(path);
    qint64 n = 0;
    char before = 0; // a line's end may straddle two pieces
    if (f.open(QIODevice::ReadOnly))
        while (!f.atEnd()) {
            const QByteArray piece = f.read(1 << 20);
            n += piece.count("\r\n") + (before == '\r' && piece.startsWith('\n') ? 1 : 0);
            before = piece.isEmpty() ? before : piece.back();
        }
    return n;
}

// The SQLite demo of that many products, made once by supdemo in the bench folder.
QString sqliteDemo(int products, const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("sup003_demo_%1.db").arg(products));
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "criando o banco de demonstração de %d produtos...\n", products);
        const Measure made = spawn({QStringLiteral(SUPDEMO_EXE), QStringLiteral("--database"), file,
                                    QStringLiteral("--products"), QString::number(products)},
                                   file + QStringLiteral(".log"));
        if (made.status != 0)
            return {};
    }
    return file;
}

// The headless export of every region and buyer, validity 01/03/2024 to 31/03/2024.
Measure hostExport(const QString& config, const QString& format, const QString& out, const QString& log)
{
    return spawn({QStringLiteral(SUPHOST_EXE), QStringLiteral("--headless"), QStringLiteral("--config"), config,
                  QStringLiteral("--open"), QStringLiteral("SUP00300"), QStringLiteral("--set"),
                  QStringLiteral("depDataIni=01/03/2024"), QStringLiteral("--set"),
                  QStringLiteral("depDataFin=31/03/2024"), QStringLiteral("--command"), QStringLiteral("export"),
                  QStringLiteral("--format"), format, QStringLiteral("--output"), out},
                 log);
}

Measure pythonCsv(const DBGeral::ConnectionSettings& db, const QString& out, const QString& log)
{
    QStringList fields, labels;
    for (const Report::ExportColumn& c : Report::exportColumns(Report::load(kReport))) {
        fields << c.field;
        labels << c.label;
    }
    QStringList args{QStringLiteral("/usr/bin/python3"), QStringLiteral(BENCH_CSV_SCRIPT), kReport, out,
                     fields.join(u'\t'), labels.join(u'\t'), db.driver};
    if (db.driver == QLatin1String("sqlite"))
        args << db.database;
    else
        args << db.host << QString::number(db.port) << db.database << db.user << db.passwordFile;
    return spawn(args, log);
}

void print(const char* backend, int products, const char* side, qint64 rows, const Measure& m,
           const char* note = "")
{
    std::printf("%-10s %9d  %-28s %10lld %9.2f %11.0f %9.1f  %s\n", backend, products, side,
                static_cast<long long>(rows), m.seconds, m.seconds > 0 ? rows / m.seconds : 0.0, m.rssMiB, note);
    std::fflush(stdout);
}

// One backend and size: ours and Python's CSV, compared; our XLSX. False when a side failed.
bool measure(const char* backend, int products, const DBGeral::ConnectionSettings& db, const QString& dir)
{
    const QString config = writeHostConfig(dir, db, kReport);
    const QString ours = QDir(dir).filePath(QStringLiteral("nosso.csv"));
    const QString theirs = QDir(dir).filePath(QStringLiteral("python.csv"));
    const QString log = QDir(dir).filePath(QStringLiteral("saida.log"));
    const Measure csv = hostExport(config, QStringLiteral("csv"), ours, log);
    if (csv.status != 0) {
        std::fprintf(stderr, "a exportação falhou (%d): %s\n", csv.status, qPrintable(csv.out));
        return false;
    }
    const qint64 rows = lines(ours) - 1;
    print(backend, products, "suphost --headless export csv", rows, csv);
    const Measure py = pythonCsv(db, theirs, log);
    if (py.status != 0) {
        std::fprintf(stderr, "o csv do Python falhou (%d): %s\n", py.status, qPrintable(py.out));
        return false;
    }
    const bool same = sameBytes(ours, theirs);
    print(backend, products, "Python csv (mesmas linhas)", py.out.toLongLong(), py,
          same ? "arquivos idênticos" : "ARQUIVOS DIFERENTES");
    std::printf("%-10s %9d  nosso / Python: %.2f (meta <= 1,2)\n", backend, products, csv.seconds / py.seconds);
    QFile::remove(theirs);
    QFile::remove(ours);
    const QString xlsx = QDir(dir).filePath(QStringLiteral("nosso.xlsx"));
    const Measure sheet = hostExport(config, QStringLiteral("xlsx"), xlsx, log);
    const QString said = sheet.out.section(u'\n', -1);
    print(backend, products, "suphost --headless export xlsx", sheet.status == 0 ? rows : 0, sheet,
          sheet.status == 0 ? "gravado" : qPrintable(QStringLiteral("recusado: ") + said));
    QFile::remove(xlsx);
    return same && (sheet.status == 0 || said.contains(QStringLiteral("mais do que uma planilha comporta")));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(work.path()).filePath(QStringLiteral("config"))));
    const QString folder = qEnvironmentVariableIsEmpty("SUP_BENCH_DIR") ? QStringLiteral("/tmp/sup-bench-reports")
                                                                         : qEnvironmentVariable("SUP_BENCH_DIR");
    QDir().mkpath(folder);
    std::printf("%-10s %9s  %-28s %10s %9s %11s %9s\n", "base", "produtos", "", "linhas", "segundos", "linhas/s",
                "pico MiB");
    bool ok = true;
    for (const int products : {100000, 1000000}) {
        DBGeral::ConnectionSettings sqlite;
        sqlite.database = sqliteDemo(products, folder);
        if (sqlite.database.isEmpty())
            return 1;
        ok = measure("SQLite", products, sqlite, work.path()) && ok;
        // PostgreSQL: the demos named by SUP_BENCH_DEMO_PG (1M) and SUP_BENCH_DEMO_PG_100K on the server
        // of SUP_TEST_PG_*.
        DBGeral::ConnectionSettings pg;
        const QByteArray name = products == 1000000 ? "SUP_BENCH_DEMO_PG" : "SUP_BENCH_DEMO_PG_100K";
        if (!qEnvironmentVariableIsEmpty(name.constData()) && !qEnvironmentVariableIsEmpty("SUP_TEST_PG_HOST")) {
            pg.driver = QStringLiteral("postgresql");
            pg.database = qEnvironmentVariable(name.constData());
            pg.host = qEnvironmentVariable("SUP_TEST_PG_HOST");
            pg.port = qEnvironmentVariable("SUP_TEST_PG_PORT").toInt();
            pg.user = qEnvironmentVariable("SUP_TEST_PG_USER");
            pg.passwordFile = qEnvironmentVariable("SUP_TEST_PG_PASSWORD_FILE");
            ok = measure("PostgreSQL", products, pg, work.path()) && ok;
        } else {
            std::printf("%-10s %9d  sem base nomeada (%s)\n", "PostgreSQL", products, name.constData());
        }
    }
    return ok ? 0 : 1;
}
