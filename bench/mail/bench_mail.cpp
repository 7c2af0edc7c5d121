// Delivery at scale: the split into one PDF per supplier against printing the single PDF, on the same
// demo database in the same run (time and peak memory of each whole process), and sending to the local
// SMTP server bound by the pace, not by the program.
//   bench_mail [PRODUCTS] [PACE]   (default 100000 products, 3000 messages a minute)
// The demo database is made once by supdemo in SUP_BENCH_DIR (default /tmp/sup-bench-mail); the SMTP
// server is the tests' (scripts/bench starts it: SUP_TEST_SMTP_PORT); without it the sending part is left out.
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int products = args.size() > 1 ? args[1].toInt() : 100000;
    const int pace = args.size() > 2 ? args[2].toInt() : 3000;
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
    const QString reports = QDir(folder).filePath(QStringLiteral("relatorios"));
    QDir().mkpath(reports);
    QFile::remove(reports + QStringLiteral("/SUP003.xml"));
    QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"), reports + QStringLiteral("/SUP003.xml"));
    const QString config = QDir(folder).filePath(QStringLiteral("suphost.ini"));
    QFile::remove(config);
    {
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
        ini.setValue(QStringLiteral("reports/folder"), reports);
        ini.setValue(QStringLiteral("database/driver"), QStringLiteral("sqlite"));
        ini.setValue(QStringLiteral("database/database"), db);
        ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0002"));
    }

    const QString pdf = QDir(folder).filePath(QStringLiteral("sup003.pdf"));
    const QString split = QDir(folder).filePath(QStringLiteral("por-fornecedor"));
    QDir(split).removeRecursively();
    const Run single = timed(host(config, {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf}), folder);
    const Run burst = timed(host(config, {QStringLiteral("--command"), QStringLiteral("burst"), QStringLiteral("--output"), split}), folder);
    const qsizetype files = QDir(split).entryList(QDir::Files).size();
    std::printf("SUP003, %d produtos (SQLite), todas as regiões, validade 01/03/2024 a 31/03/2024\n", products);
    std::printf("%-28s %9s %9s %9s\n", "", "s", "MiB", "PDFs");
    std::printf("%-28s %9.2f %9.1f %9d\n", "um PDF (print)", single.seconds, single.rssMiB, 1);
    std::printf("%-28s %9.2f %9.1f %9lld\n", "um PDF por fornecedor", burst.seconds, burst.rssMiB,
                static_cast<long long>(files));
    if (single.ok && burst.ok && single.seconds > 0)
        std::printf("razão do tempo: %.2f; razão da memória: %.2f\n", burst.seconds / single.seconds,
                    burst.rssMiB / single.rssMiB);

    // Sending: the supplier PDFs of the split, to the local server, at a pace the program must keep up with.
    const QString port = qEnvironmentVariable("SUP_TEST_SMTP_PORT");
    if (port.isEmpty() || !burst.ok || files == 0) {
        std::printf("envio: sem servidor SMTP de teste (SUP_TEST_SMTP_PORT)\n");
        return single.ok && burst.ok ? 0 : 1;
    }
    const QString log = QDir(folder).filePath(QStringLiteral("envios"));
    QDir(log).removeRecursively();
    const QString mailConfig = QDir(folder).filePath(QStringLiteral("mail.ini"));
    QFile::remove(mailConfig);
    QFile::copy(config, mailConfig);
    {
        QFile ini(mailConfig);
        ini.open(QIODevice::Append);
        ini.write(QStringLiteral("\n[mail]\nserver=127.0.0.1\nport=%1\nsecurity=none\nfrom=compras@empresa.com.br\n"
                                 "pace=%2\nlog_folder=%3\n")
                      .arg(port)
                      .arg(pace)
                      .arg(log)
                      .toUtf8());
    }
    // The send splits again, then sends every supplier's PDF: the messages' share is its time past the
    // split's, against what the pace allows (the first message at once, then one every 60/pace s).
    const Run sent = timed(host(mailConfig, {QStringLiteral("--command"), QStringLiteral("send")}), folder);
    const QRegularExpressionMatch said = QRegularExpression(QStringLiteral("Pedidos enviados: ([0-9.]+)")).match(sent.err);
    const qsizetype going = said.hasMatch() ? said.captured(1).remove(u'.').toLongLong() : 0;
    const double bound = going > 1 ? (going - 1) * 60.0 / pace : 0;
    const double sending = sent.seconds - burst.seconds;
    std::printf("envio de %lld mensagens a %d por minuto: %.2f s no total, %.2f s além da separação; o ritmo "
                "permite %.2f s (razão %.2f); %.1f MiB\n",
                static_cast<long long>(going), pace, sent.seconds, sending, bound, bound > 0 ? sending / bound : 0.0,
                sent.rssMiB);
    return single.ok && burst.ok && sent.ok ? 0 : 1;
}
