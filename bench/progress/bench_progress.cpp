// How soon a report run shows its progress, and how soon a cancel gives the window back: SUP003 printed
// to PDF from the SUP00300 window on the 1M-product demo (SQLite, and PostgreSQL and Firebird when the
// test servers are up), cancelled before its first row and amid its rows. Each measure is a whole process
// of its own; beside it its peak memory, and on a server how long the run's statements still ran after
// the cancel and the server processes' largest resident memory.
#include "DemoData.h"
#include "Sup00300Bench.h"
#include "TfrmPedColPrecReg.h"
#include "core/Errors.h"
#include "data/DBGeral.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/ReportActions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kProducts = 1000000;

// The demo database of a backend: SQLite a file, the servers' from the test servers' variables.
DBGeral::ConnectionSettings settingsFor(const QString& driver, const QString& database, bool admin = false)
{
    DBGeral::ConnectionSettings s;
    s.driver = driver;
    s.database = database;
    if (driver == QLatin1String("sqlite"))
        return s;
    const QByteArray p = driver == QLatin1String("postgresql") ? "SUP_TEST_PG_" : "SUP_TEST_FB_";
    s.host = qEnvironmentVariable(p + "HOST");
    s.port = qEnvironmentVariable(p + "PORT").toInt();
    s.user = qEnvironmentVariable(p + (admin ? "ADMIN_USER" : "USER"));
    s.passwordFile = qEnvironmentVariable(p + (admin ? "ADMIN_PASSWORD_FILE" : "PASSWORD_FILE"));
    return s;
}

// The resident memory of a process now (KiB; 0 when it is gone).
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// On a connection of its own, every 10 ms: the server processes running a statement of the run's user
// (PostgreSQL: their backends; Firebird: the server) and their largest resident memory, and when a
// statement was last seen running.
class ServerWatch
{
public:
    ServerWatch(const DBGeral::ConnectionSettings& s, const QElapsedTimer& clock) : m_clock(clock)
    {
        m_thread = std::thread([this, s] {
            const QString name = QStringLiteral("vigia");
            try {
                DBGeral::open(s, name);
            } catch (const EUserError& e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.text()));
                return;
            }
            {
                const bool pg = s.driver == QLatin1String("postgresql");
                QSqlQuery q(QSqlDatabase::database(name, false));
                const QString sql =
                    pg ? QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                        "AND state = 'active' AND pid <> pg_backend_pid()")
                       : QStringLiteral("SELECT A.MON$SERVER_PID FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A "
                                        "ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID WHERE S.MON$STATE = 1 "
                                        "AND S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
                while (!m_stop) {
                    const qint64 at = m_clock.elapsed();
                    if (!q.exec(sql)) {
                        std::fprintf(stderr, "vigia: %s\n", qPrintable(q.lastError().text()));
                        break;
                    }
                    bool any = false;
                    while (q.next()) {
                        any = true;
                        m_peakKb = std::max(m_peakKb.load(), residentKb(q.value(0).toLongLong()));
                    }
                    q.finish();
                    if (any)
                        m_lastActive = at;
                    else
                        m_idleSince = at;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            DBGeral::close(name);
        });
    }
    ~ServerWatch() { stop(); }
    // Waits until the server has run nothing for a whole look after `since` (at most 10 s more).
    void waitIdleAfter(qint64 since)
    {
        for (int i = 0; i < 1000 && m_idleSince.load() <= since; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 lastActive() const { return m_lastActive; }
    long peakKb() const { return m_peakKb; }

private:
    const QElapsedTimer& m_clock;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_lastActive{-1}, m_idleSince{-1};
    std::atomic<long> m_peakKb{0};
    std::thread m_thread;
};

// One print in this process, cancelled `cancelAfterMs` after the command, or that long after the first
// row when afterFirstRow. Prints: first progress, first row, cancel to idle (ms; -1: did not happen),
// whether the file exists, this process's peak memory (KiB), and on a server the last statement of the
// run seen running after the cancel (ms after the click) and the server's largest resident memory.
int child(const DBGeral::ConnectionSettings& s, int cancelAfterMs, bool afterFirstRow)
{
    DBGeral::open(s);
    QTemporaryDir out;
    BenchAnswers answers;
    answers.pdf = out.filePath(QStringLiteral("coleta.pdf"));
    Sup00300Bench::prepare(answers);
    TfrmPedColPrecReg window;
    Sup00300Bench::activate(window);

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ServerWatch> server;
    if (s.driver != QLatin1String("sqlite")) {
        server = std::make_unique<ServerWatch>(s, clock);
        QThread::msleep(100); // its connection open before the command
    }
    qint64 command = 0, shown = -1, firstRow = -1, cancelledAt = -1;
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
        const qint64 from = afterFirstRow ? firstRow : command;
        if (cancelledAt < 0 && (!afterFirstRow || firstRow >= 0) && clock.elapsed() - from >= cancelAfterMs) {
            cancelledAt = clock.elapsed();
            for (QPushButton* b : p->findChildren<QPushButton*>())
                b->click();
        }
    });
    watch.start();
    command = clock.elapsed();
    Dispatch::guard([&] { ReportActions::print(window); });
    const qint64 idle = clock.elapsed();
    watch.stop();
    qint64 serverStopped = -1;
    long serverKb = -1;
    if (server) {
        server->waitIdleAfter(idle);
        server->stop();
        serverStopped = cancelledAt < 0 || server->lastActive() < cancelledAt ? 0 : server->lastActive() - cancelledAt;
        serverKb = server->peakKb();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto since = [&](qint64 t) { return static_cast<long long>(t < 0 ? -1 : t - command); };
    std::printf("%lld %lld %lld %d %ld %lld %ld\n", since(shown), since(firstRow),
                static_cast<long long>(cancelledAt < 0 ? -1 : idle - cancelledAt), QFile::exists(answers.pdf) ? 1 : 0,
                usage.ru_maxrss, static_cast<long long>(serverStopped), serverKb);
    for (const QString& text : answers.said)
        std::fprintf(stderr, "%s\n", qPrintable(text));
    return 0;
}

// The 1M-product demo on a test server, made once (supdemo's data) under a name of this benchmark.
bool ensureDemo(const QString& driver, const QString& database)
{
    try {
        DBGeral::open(settingsFor(driver, database), QStringLiteral("probe"));
        DBGeral::close(QStringLiteral("probe"));
        return true;
    } catch (const EUserError&) {
    }
    std::fprintf(stderr, "Criando a demonstração %s com %d produtos...\n", qPrintable(driver), kProducts);
    const QByteArray p = driver == QLatin1String("postgresql") ? "SUP_TEST_PG_" : "SUP_TEST_FB_";
    DemoOptions options;
    options.products = kProducts;
    options.readerUser = qEnvironmentVariable(p + "USER");
    options.adminUser = qEnvironmentVariable(p + "ADMIN_USER");
    try {
        DemoData::create(settingsFor(driver, database, true), options);
    } catch (const EUserError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 6 && QByteArray(argv[1]) == "--child")
        return child(settingsFor(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3])),
                     QByteArray(argv[4]).toInt(), QByteArray(argv[5]) == "1");

    struct Backend
    {
        QString driver, database;
    };
    std::vector<Backend> backends;
    const QString sqlite = qEnvironmentVariable("SUP_BENCH_DEMO", QStringLiteral("/work/demo/demo1m.db"));
    if (QFile::exists(sqlite))
        backends.push_back({QStringLiteral("sqlite"), sqlite});
    else
        std::printf("sqlite: sem a base de demonstração %s (SUP_BENCH_DEMO)\n", qPrintable(sqlite));
    const QString name = QStringLiteral("bench_progresso_%1").arg(kProducts);
    if (qEnvironmentVariableIsEmpty("SUP_TEST_PG_HOST"))
        std::printf("postgresql: sem servidor de teste (scripts/servers.sh)\n");
    else if (ensureDemo(QStringLiteral("postgresql"), name))
        backends.push_back({QStringLiteral("postgresql"), name});
    if (qEnvironmentVariableIsEmpty("SUP_TEST_FB_HOST"))
        std::printf("firebird: sem servidor de teste (scripts/servers.sh)\n");
    else if (const QString fdb = QDir(qEnvironmentVariable("SUP_TEST_FB_DIR")).filePath(name + QStringLiteral(".fdb"));
             ensureDemo(QStringLiteral("firebird"), fdb))
        backends.push_back({QStringLiteral("firebird"), fdb});

    std::printf("%-12s %-24s %9s %9s %15s %9s %9s %9s %13s %8s\n", "base", "cancelado", "progr. ms", "1ª linha",
                "cancelar→livre", "servidor", "pico KiB", "arquivo", "servidor KiB", "");
    const struct
    {
        const char* name;
        int ms;
        bool afterFirstRow;
    } cases[] = {{"100 ms após o comando", 100, false},
                 {"3 s após o comando", 3000, false}, // a server still sorting, before the first row
                 {"1 s após a 1ª linha", 1000, true}};
    for (const Backend& b : backends) {
        for (int round = 0; round < 3; ++round) {
            for (const auto& c : cases) {
                QProcess p;
                p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                p.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), b.driver, b.database, QString::number(c.ms),
                         c.afterFirstRow ? QStringLiteral("1") : QStringLiteral("0")});
                p.waitForFinished(-1);
                const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u' ', Qt::SkipEmptyParts);
                const bool server = b.driver != QLatin1String("sqlite");
                std::printf("%-12s %-24s %9s %9s %15s %9s %9s %9s %13s\n", qPrintable(b.driver), c.name,
                            qPrintable(f.value(0)), qPrintable(f.value(1)), qPrintable(f.value(2)),
                            server ? qPrintable(f.value(5)) : "–", qPrintable(f.value(4)),
                            f.value(3) == QLatin1String("1") ? "sim" : "não", server ? qPrintable(f.value(6)) : "–");
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
