// Delivery at scale: the split into one PDF per supplier against printing the single PDF, on the same
// demo database in the same run (time and peak memory of each whole process), on SQLite and, with the test
// servers up, on PostgreSQL; then the sending of the split's PDFs to the local SMTP server: the batch's own
// capacity (no pace), and the same batch at a pace below it, which must take the pace's time.
//   bench_mail [PRODUCTS] [PACE]   (default 100000 products, 2000 messages a minute)
// The SQLite demo is made once by supdemo in SUP_BENCH_DIR (default /tmp/sup-bench-mail), the PostgreSQL
// one (sup003_demo_PRODUCTS) on the server of SUP_TEST_PG_*; the SMTP server is the tests'
// (SUP_TEST_SMTP_PORT); without it the sending part is left out.
#include "HostConfig.h"
#include "TestServers.h"
#include "core/Errors.h"
#include "data/DBGeral.h"
#include "reports/MailBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <cstdio>

namespace {

struct Run
{
    bool ok = false;
    double seconds = 0;
    double rssMiB = 0;
    QString err;
};

// One whole process under /usr/bin/time: its wall time and its own peak resident set.
Run timed(const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QDir(home).filePath(QStringLiteral("state")));
    p.setProcessEnvironment(env);
    const QString report = QDir(home).filePath(QStringLiteral("time.txt"));
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%e %M"), QStringLiteral("-o"), report} + args);
    p.waitForFinished(-1);
    Run r;
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).right(4000);
    QFile f(report);
    if (f.open(QIODevice::ReadOnly)) {
        // The last line: a failed run's has "Command exited with non-zero status" before it.
        const QStringList lines = QString::fromLatin1(f.readAll()).trimmed().split(u'\n');
        const QStringList figures = lines.last().split(u' ');
        if (figures.size() == 2) {
            r.seconds = figures[0].toDouble();
            r.rssMiB = figures[1].toDouble() / 1024.0;
        }
    }
    if (!r.ok)
        std::fprintf(stderr, "falhou: %s\n%s\n", qPrintable(args.join(u' ')), qPrintable(r.err));
    return r;
}

QStringList host(const QString& config, const QStringList& command)
{
    return QStringList{QStringLiteral(SUPHOST_EXE), QStringLiteral("--headless"), QStringLiteral("--config"), config,
                       QStringLiteral("--open"), QStringLiteral("SUP00300"), QStringLiteral("--set"),
                       QStringLiteral("depDataIni=01/03/2024"), QStringLiteral("--set"),
                       QStringLiteral("depDataFin=31/03/2024")} +
           command;
}

bool made(const QStringList& command)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(command.first(), command.mid(1));
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The PostgreSQL demo of that many products (supdemo's rows, the SQLite file's), made once on the test
// server; false without the server.
bool pgDemo(int products, DBGeral::ConnectionSettings& reader)
{
    if (qEnvironmentVariable("SUP_TEST_PG_PORT").isEmpty())
        return false;
    reader = TestServers::settings(TestServers::Server::PostgreSQL);
    reader.database = QStringLiteral("sup003_demo_%1").arg(products);
    try {
        DBGeral::open(reader, QStringLiteral("probe"));
        DBGeral::close(QStringLiteral("probe"));
        return true;
    } catch (const EUserError&) {
    }
    std::fprintf(stderr, "criando a demonstração PostgreSQL de %d produtos...\n", products);
    const DBGeral::ConnectionSettings admin = TestServers::settings(TestServers::Server::PostgreSQL, TestServers::Role::Admin);
    return made({QStringLiteral(SUPDEMO_EXE), QStringLiteral("--driver"), QStringLiteral("postgresql"),
                 QStringLiteral("--host"), admin.host, QStringLiteral("--port"), QString::number(admin.port),
                 QStringLiteral("--user"), admin.user, QStringLiteral("--password-file"), admin.passwordFile,
                 QStringLiteral("--reader"), reader.user, QStringLiteral("--database"), reader.database,
                 QStringLiteral("--products"), QString::number(products)});
}

struct Split
{
    Run print;
    Run burst;
    QStringList pdfs;
};

// The single print and the split of one backend's demo, one after the other.
Split printAndSplit(const char* backend, const DBGeral::ConnectionSettings& db, const QString& folder)
{
    const QString dir = QDir(folder).filePath(QString::fromLatin1(backend));
    QDir().mkpath(dir);
    const QString config = writeHostConfig(dir, db, QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    const QString pdf = QDir(dir).filePath(QStringLiteral("sup003.pdf"));
    const QString split = QDir(dir).filePath(QStringLiteral("por-fornecedor"));
    QDir(split).removeRecursively();
    Split out;
    out.print = timed(host(config, {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf}), dir);
    out.burst = timed(host(config, {QStringLiteral("--command"), QStringLiteral("burst"), QStringLiteral("--output"), split}), dir);
    for (const QString& f : QDir(split).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        out.pdfs << QDir(split).filePath(f);
    std::printf("%-12s %-24s %9.2f %9.1f %9d\n", backend, "um PDF (print)", out.print.seconds, out.print.rssMiB, 1);
    std::printf("%-12s %-24s %9.2f %9.1f %9lld\n", "", "um PDF por fornecedor", out.burst.seconds, out.burst.rssMiB,
                static_cast<long long>(out.pdfs.size()));
    if (out.print.ok && out.burst.ok && out.print.seconds > 0)
        std::printf("%-12s razão do tempo: %.2f; razão da memória (pico): %.2f\n", "", out.burst.seconds / out.print.seconds,
                    out.burst.rssMiB / out.print.rssMiB);
    std::fflush(stdout);
    return out;
}

struct Batch
{
    bool ok = false;
    int sent = 0;
    double seconds = 0;     // the whole run
    double firstAt = 0;     // when the first message began: the log opened, the batch planned
    double firstToLast = 0; // from the first message's start to the last's: what the pace governs
};

// The window's and the scheduled run's batch itself, on the split's PDFs, to the local server: each PDF
// to an address of its own, a fresh log each time. The server reads back and writes every message, unless
// the addresses start with "lote-" (accepted and dropped: the client's cost alone).
Batch sendBatch(const QStringList& pdfs, int pace, const QString& folder, const QString& tag)
{
    MailSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = qEnvironmentVariable("SUP_TEST_SMTP_PORT").toInt();
    settings.security = MailSettings::Security::None;
    settings.from = QStringLiteral("Compras <compras@empresa.com.br>");
    settings.subject = MailSettings::defaultSubject();
    settings.body = MailSettings::defaultBody();
    settings.pace = pace;
    settings.retrySeconds = 1;
    settings.logFolder = QDir(folder).filePath(QStringLiteral("envios-") + tag);
    QDir(settings.logFolder).removeRecursively();
    std::vector<MailBatch::Recipient> recipients;
    for (qsizetype i = 0; i < pdfs.size(); ++i) {
        const QString code = QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        recipients.push_back({code, QStringLiteral("Fornecedor %1").arg(code),
                              QStringLiteral("%1-%2@fornecedor.com.br").arg(tag, code), pdfs[i],
                              QFileInfo(pdfs[i]).fileName(), 1});
    }
    MailBatch batch(settings, {QStringLiteral("SUP003/bench"), tag, QStringLiteral("01/03/2024 a 31/03/2024")},
                    {QStringLiteral("01/03/2024 a 31/03/2024"), QStringLiteral("0002"), QStringLiteral("Compras")});
    Batch out;
    QElapsedTimer clock;
    clock.start();
    MailBatch::Options options;
    options.progress = [&](int number, int total, const QString&) {
        const double at = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (number == 1)
            out.firstAt = at;
        if (number == total)
            out.firstToLast = at - out.firstAt;
    };
    try {
        const MailBatch::Summary summary = batch.run(recipients, options);
        out.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        out.sent = summary.count(MailBatch::Outcome::Sent);
        out.ok = summary.status() == 0;
        if (!out.ok)
            std::fprintf(stderr, "%s\n", qPrintable(summary.report().mid(0, 5).join(u'\n')));
    } catch (const EUserError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int products = args.size() > 1 ? args[1].toInt() : 100000;
    const int pace = args.size() > 2 ? args[2].toInt() : 2000;
    const QString folder = qEnvironmentVariable("SUP_BENCH_DIR", QStringLiteral("/tmp/sup-bench-mail"));
    QDir().mkpath(folder);
    const QString db = QDir(folder).filePath(QStringLiteral("demo_%1.sqlite").arg(products));
    if (!QFileInfo::exists(db)) {
        std::fprintf(stderr, "criando o banco de demonstração de %d produtos...\n", products);
        QProcess demo;
        demo.start(QStringLiteral(SUPDEMO_EXE), {QStringLiteral("--database"), db, QStringLiteral("--products"),
                                                 QString::number(products)});
        if (!demo.waitForFinished(-1) || demo.exitCode() != 0)
            return 1;
    }
    DBGeral::ConnectionSettings sqlite;
    sqlite.driver = QStringLiteral("sqlite");
    sqlite.database = db;
    std::printf("SUP003, %d produtos, todas as regiões, validade 01/03/2024 a 31/03/2024\n", products);
    std::printf("%-12s %-24s %9s %9s %9s\n", "", "", "s", "MiB", "PDFs");
    const Split lite = printAndSplit("SQLite", sqlite, folder);
    bool ok = lite.print.ok && lite.burst.ok;
    DBGeral::ConnectionSettings pg;
    if (pgDemo(products, pg)) {
        const Split server = printAndSplit("PostgreSQL", pg, folder);
        ok = ok && server.print.ok && server.burst.ok;
    } else
        std::printf("PostgreSQL: sem o servidor de teste (SUP_TEST_PG_*)\n");

    // Sending: the SQLite split's PDFs, first as fast as the batch goes, then at the pace.
    if (qEnvironmentVariable("SUP_TEST_SMTP_PORT").isEmpty() || lite.pdfs.isEmpty()) {
        std::printf("envio: sem servidor SMTP de teste (SUP_TEST_SMTP_PORT)\n");
        return ok ? 0 : 1;
    }
    // A pace no batch reaches: nothing waits between messages. First to a server that only takes the
    // messages (the program's own capacity), then to one that reads and writes each, as the tests' does.
    const auto unpaced = [&](const QString& tag, const char* what) {
        const Batch b = sendBatch(lite.pdfs, 60000000, folder, tag);
        const double perMinute = b.seconds > 0 ? b.sent * 60.0 / b.seconds : 0;
        std::printf("envio sem ritmo, %s: %d mensagens em %.2f s (a primeira após %.2f s): %.0f mensagens por "
                    "minuto (%.1f ms cada)\n",
                    what, b.sent, b.seconds, b.firstAt, perMinute, b.sent > 0 ? b.seconds * 1000 / b.sent : 0.0);
        std::fflush(stdout);
        return std::pair{b, perMinute};
    };
    const auto own = unpaced(QStringLiteral("lote-capacidade"), "servidor que só recebe");
    const auto parsed = unpaced(QStringLiteral("capacidade"), "servidor que lê e grava cada mensagem");
    // The pace against the program's own capacity: the server that only takes the messages.
    const Batch paced = sendBatch(lite.pdfs, pace, folder, QStringLiteral("lote-ritmo"));
    // The first message at once, then one every 60/pace s.
    const double bound = paced.sent > 1 ? (paced.sent - 1) * 60.0 / pace : 0;
    std::printf("envio a %d por minuto%s: %d mensagens em %.2f s, a primeira após %.2f s; da primeira à última "
                "%.2f s, o ritmo permite %.2f s (razão %.3f)\n",
                pace, pace < own.second ? ", abaixo da capacidade" : ", ACIMA da capacidade medida", paced.sent,
                paced.seconds, paced.firstAt, paced.firstToLast, bound, bound > 0 ? paced.firstToLast / bound : 0.0);
    return ok && own.first.ok && parsed.first.ok && paced.ok ? 0 : 1;
}
