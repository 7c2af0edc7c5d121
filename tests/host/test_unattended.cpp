// The suphost executable run unattended (headless and --screenshot) when things go wrong: a start-up
// that fails ends at once with its message on standard error and its status, never waiting on a
// dialog; SIGTERM, SIGINT and --timeout end a long run, with the Firebird client loaded too, and leave
// no output behind.
#include "TestDatabases.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Long enough for a signal to find the report being written, and for a print to outlast a 1 s limit:
// SQLite prints 20 000 products in under a second.
int longRunProducts(TestDatabases::Backend backend)
{
    // The signal rows need a report still being written when the signal lands, and the timeout row
    // one that outlasts 1 s. With SQLite at 20 000 products in under a second, five times as many
    // leaves a margin.
    return backend == TestDatabases::Backend::SQLite ? 100000 : 20000;
}
// Only guards against a hang: every run here ends well before them.
constexpr int kGuardMs = 60000;
constexpr int kStopGuardMs = 10000; // from the signal to the end (it takes well under 2 s)

struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QString err;
};

// An unset variable reads as an empty string, not as an error, so the rows that build on these
// variables first check TestDatabases::missing().
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// The files a run may have left in a folder: outputs and their temporaries.
QStringList outputsIn(const QString& folder)
{
    // The trailing '*' also matches a temporary such as 'coleta.pdf.Ab12', and Hidden one whose
    // name starts with a dot. An empty list therefore means no partial file either.
    return QDir(folder).entryList({QStringLiteral("*.pdf*"), QStringLiteral("*.png*")},
                                  QDir::Files | QDir::Hidden);
}

void writeConnection(QSettings& ini, const DBGeral::ConnectionSettings& c)
{
    ini.setValue(QStringLiteral("database/driver"), c.driver);
    ini.setValue(QStringLiteral("database/database"), c.database);
    ini.setValue(QStringLiteral("database/host"), c.host);
    ini.setValue(QStringLiteral("database/port"), c.port);
    ini.setValue(QStringLiteral("database/user"), c.user);
    // Only the path of the password file is written; the settings never hold the password, which
    // the host refuses there (see password_key_in_the_settings).
    ini.setValue(QStringLiteral("database/password_file"), c.passwordFile);
}

// Writes a complete, good configuration into the folder and returns its path. The QSettings object
// saves when it is destroyed on return, so the file is on disk before the caller reopens it or
// starts the host.
QString writeConfig(const QString& folder, const DBGeral::ConnectionSettings& db)
{
    const QString file = QDir(folder).filePath(QStringLiteral("suphost.ini"));
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
    ini.setValue(QStringLiteral("reports/folder"), QStringLiteral(SUP_SOURCE_DIR "/reports"));
    ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0001"));
    writeConnection(ini, db);
    return file;
}

QProcessEnvironment hostEnvironment()
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // With no display and no platform named in the environment, the child can't open windows on
    // the developer's desktop, and a headless run has to manage without either. The screenshot
    // runs name the offscreen platform on their command line.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(QString::fromLatin1(name));
    return e;
}

// ---- Start-up failures ---------------------------------------------------------------------------

enum class Mode { Headless, Screenshot };

// One way for a start to go wrong, as a change to a configuration that is otherwise good. Each row
// runs in both modes, so its edit and its message must suit both.
struct StartFailure
{
    const char* name;
    // Changes the settings (and the environment) of a good configuration into the failing one.
    void (*edit)(QSettings& ini, const QString& folder, QProcessEnvironment& env);
    // The exit status expected: 3 when the database can't be used, 1 when a setting is refused for
    // what it says, 2 when the file given in --config is not there.
    int status;
    const char* message; // part of standard error
    // Rows that need a real server fail when it is not configured, rather than being skipped, so a
    // missing server does not pass unnoticed.
    bool needsPostgres = false;
    bool needsFirebird = false;
};

// Points the settings at a real test server described by environment variables: the prefix
// 'SUP_TEST_PG_' reads SUP_TEST_PG_HOST, SUP_TEST_PG_PORT and so on. The password is left out, for
// the row to give a wrong one.
void server(QSettings& ini, const char* driver, const char* prefix)
{
    const QByteArray p(prefix);
    ini.setValue(QStringLiteral("database/driver"), QString::fromLatin1(driver));
    ini.setValue(QStringLiteral("database/host"), env(p + "HOST"));
    ini.setValue(QStringLiteral("database/port"), env(p + "PORT"));
    ini.setValue(QStringLiteral("database/database"), env(p + "DB"));
    ini.setValue(QStringLiteral("database/user"), env(p + "USER"));
}

// A port on 127.0.0.1 where the system accepts every connection (the listen backlog) and nothing ever
// answers: a server that hangs after accepting. Open for the whole run.
int silentPort()
{
    // A static initializer runs once, so all the rows share one listener. The descriptor is not
    // closed on purpose: closing it would turn the silence into a refused connection, which is the
    // other case the table covers.
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays zero from the initialization, so bind() lets the system choose a free one
        // and getsockname() reads back which. Parallel runs therefore don't compete for a fixed
        // number.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The calls run in this order and stop at the first that fails; the result is then 0,
        // which silentServer() turns into a test failure.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return 0;
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

// The settings of a server at the silent port, waiting at most a second (libpq's least is 2).
void silentServer(QSettings& ini, QProcessEnvironment& e, const char* driver, const char* database, const char* user)
{
    // ASSERT_GT returns from this function alone, which is why it must be void; the failure is
    // recorded and the calling test goes on.
    ASSERT_GT(silentPort(), 0);
    ini.setValue(QStringLiteral("database/driver"), QString::fromLatin1(driver));
    ini.setValue(QStringLiteral("database/host"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("database/port"), silentPort());
    ini.setValue(QStringLiteral("database/database"), QString::fromLatin1(database));
    ini.setValue(QStringLiteral("database/user"), QString::fromLatin1(user));
    ini.setValue(QStringLiteral("database/connect_timeout"), 1);
    // The setting holds the name of a variable and the variable holds the password. It goes into
    // the child's environment only, so the test process and the other rows don't see it.
    ini.setValue(QStringLiteral("database/password_env"), QStringLiteral("SUP_TESTE_SENHA"));
    e.insert(QStringLiteral("SUP_TESTE_SENHA"), QStringLiteral("x"));
}

// Every edit starts from what writeConfig() wrote and states just the differences; keys it does
// not touch keep their good values. The message is a part of standard error, chosen to tell this
// failure from its neighbours.
const StartFailure kStartFailures[] = {
    {"missing_sqlite_file",
     [](QSettings& ini, const QString&, QProcessEnvironment&) {
         // A relative name with no such file beside the settings. The base configuration names
         // 'sup.sqlite', which the test does create, so the file is missing in this row alone.
         ini.setValue(QStringLiteral("database/database"), QStringLiteral("nao-existe.sqlite"));
     },
     3, "o banco de dados não existe"},
    {"unreachable_postgresql",
     [](QSettings& ini, const QString&, QProcessEnvironment& e) {
         ini.setValue(QStringLiteral("database/driver"), QStringLiteral("postgresql"));
         ini.setValue(QStringLiteral("database/host"), QStringLiteral("127.0.0.1"));
         ini.setValue(QStringLiteral("database/port"), 1); // nobody listens there
         ini.setValue(QStringLiteral("database/database"), QStringLiteral("sup"));
         ini.setValue(QStringLiteral("database/user"), QStringLiteral("sup_leitor"));
         ini.setValue(QStringLiteral("database/password_env"), QStringLiteral("SUP_TESTE_SENHA"));
         e.insert(QStringLiteral("SUP_TESTE_SENHA"), QStringLiteral("x"));
     },
     3, "o servidor não respondeu"},
    {"unreachable_firebird",
     [](QSettings& ini, const QString&, QProcessEnvironment& e) {
         ini.setValue(QStringLiteral("database/driver"), QStringLiteral("firebird"));
         ini.setValue(QStringLiteral("database/host"), QStringLiteral("127.0.0.1"));
         ini.setValue(QStringLiteral("database/port"), 1);
         ini.setValue(QStringLiteral("database/database"), QStringLiteral("/tmp/sup.fdb"));
         ini.setValue(QStringLiteral("database/user"), QStringLiteral("SUP_LEITOR"));
         ini.setValue(QStringLiteral("database/password_env"), QStringLiteral("SUP_TESTE_SENHA"));
         e.insert(QStringLiteral("SUP_TESTE_SENHA"), QStringLiteral("x"));
     },
     3, "o servidor não respondeu"},
    {"silent_postgresql",
     [](QSettings& ini, const QString&, QProcessEnvironment& e) {
         silentServer(ini, e, "postgresql", "sup", "sup_leitor");
     },
     3, "o servidor não respondeu"},
    {"silent_firebird",
     [](QSettings& ini, const QString&, QProcessEnvironment& e) {
         silentServer(ini, e, "firebird", "/tmp/sup.fdb", "SUP_LEITOR");
     },
     3, "o servidor não respondeu em 1 s"},
    {"connect_timeout_not_a_number",
     [](QSettings& ini, const QString&, QProcessEnvironment&) {
         // The unit makes the value no number. The status is 1, as for the password key, and not
         // 3: the setting itself is refused, so no retry could help.
         ini.setValue(QStringLiteral("database/connect_timeout"), QStringLiteral("5s"));
     },
     1, "O tempo de espera da conexão ('connect_timeout=5s' em [database]) deve ser um número inteiro de segundos"},
    {"wrong_password_postgresql",
     [](QSettings& ini, const QString&, QProcessEnvironment& e) {
         // The server, the database and the user are real, so the password is the only thing left
         // to refuse. An unknown user would test something else.
         server(ini, "postgresql", "SUP_TEST_PG_");
         ini.setValue(QStringLiteral("database/password_env"), QStringLiteral("SUP_TESTE_SENHA"));
         e.insert(QStringLiteral("SUP_TESTE_SENHA"), QStringLiteral("nao-e-esta"));
     },
     3, "usuário ou senha inválidos", true},
    {"wrong_password_firebird",
     [](QSettings& ini, const QString&, QProcessEnvironment& e) {
         server(ini, "firebird", "SUP_TEST_FB_");
         ini.setValue(QStringLiteral("database/password_env"), QStringLiteral("SUP_TESTE_SENHA"));
         e.insert(QStringLiteral("SUP_TESTE_SENHA"), QStringLiteral("nao-e-esta"));
     },
     3, "usuário ou senha inválidos", false, true},
    {"password_file_readable_by_others",
     [](QSettings& ini, const QString& folder, QProcessEnvironment&) {
         QFile pw(QDir(folder).filePath(QStringLiteral("senha.txt")));
         EXPECT_TRUE(pw.open(QIODevice::WriteOnly));
         // The same word is looked for in standard error at the end of the test: a message may
         // name this file but must not quote what it holds.
         pw.write("segredo\n");
         pw.close();
         // Set explicitly after the file is written, because the umask of the process running the
         // tests could have removed the read bits for group and others that this row needs.
         pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
         // The database name is not changed, which is why the expected message speaks of a
         // PostgreSQL database called 'sup.sqlite'.
         ini.setValue(QStringLiteral("database/driver"), QStringLiteral("postgresql"));
         ini.setValue(QStringLiteral("database/host"), QStringLiteral("127.0.0.1"));
         ini.setValue(QStringLiteral("database/port"), 1);
         ini.setValue(QStringLiteral("database/password_file"),
                      QStringLiteral("senha.txt")); // beside the settings
     },
     3,
     "/senha.txt' do banco de dados PostgreSQL 'sup.sqlite' em 127.0.0.1:1 pode ser lido por outros "
     "usuários"},
    {"missing_password_variable",
     [](QSettings& ini, const QString&, QProcessEnvironment& e) {
         ini.setValue(QStringLiteral("database/driver"), QStringLiteral("postgresql"));
         ini.setValue(QStringLiteral("database/host"), QStringLiteral("127.0.0.1"));
         ini.setValue(QStringLiteral("database/password_env"), QStringLiteral("SUP_TESTE_SEM_SENHA"));
         // The child starts from a copy of the whole environment, so the variable is removed in
         // case the tests themselves run with it set.
         e.remove(QStringLiteral("SUP_TESTE_SEM_SENHA"));
     },
     3, "A variável de ambiente 'SUP_TESTE_SEM_SENHA', que deve conter a senha do banco de dados"},
    {"password_key_in_the_settings",
     [](QSettings& ini, const QString&, QProcessEnvironment&) {
         ini.setValue(QStringLiteral("database/password"), QStringLiteral("segredo"));
     },
     1, "A senha do banco de dados não pode ficar no arquivo de configuração."},
    {"no_database_configured",
     [](QSettings& ini, const QString&, QProcessEnvironment&) { ini.remove(QStringLiteral("database")); },
     3,
     "/suphost.ini': informe a seção [database] nesse arquivo; para conhecer o programa com o banco de "
     "demonstração, rode 'suphost --demo'."},
    {"missing_config_file",
     [](QSettings&, const QString& folder, QProcessEnvironment&) {
         // Nothing is set or removed through the open QSettings, so closing it has nothing to save
         // and the deleted file does not come back.
         QFile::remove(QDir(folder).filePath(QStringLiteral("suphost.ini")));
     },
     2, "/suphost.ini' não existe."},
};

class StartUp : public ::testing::TestWithParam<std::tuple<StartFailure, Mode>>
{
};

TEST_P(StartUp, FailsAtOnceWithItsMessageAndStatusAndNoOutput)
{
    const auto& [row, mode] = GetParam();
    if (row.needsPostgres) {
        // An empty answer means that the server can be used; otherwise the text says what is
        // missing and is shown in the failure.
        ASSERT_EQ(TestDatabases::missing(TestDatabases::Backend::PostgreSQL).toStdString(), "");
    }
    if (row.needsFirebird) {
        ASSERT_EQ(TestDatabases::missing(TestDatabases::Backend::Firebird).toStdString(), "");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DBGeral::ConnectionSettings db;
    // A relative name on purpose: the host runs with the root folder as its working directory and
    // must look for the database beside the settings file.
    db.database = QStringLiteral("sup.sqlite");
    {
        QFile file(dir.filePath(db.database));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // never reached: the failure comes first
    }
    const QString config = writeConfig(dir.path(), db);
    QProcessEnvironment e = hostEnvironment();
    {
        // The inner block matters: the edit reaches the disk when this object is destroyed, which
        // has to happen before the host is started on the file.
        QSettings ini(config, QSettings::IniFormat);
        row.edit(ini, dir.path(), e);
    }
    // Both modes ask for an output file, the PDF or the picture, so that the final check on the
    // folder has something that could have been left there.
    QStringList args;
    if (mode == Mode::Headless)
        args << QStringLiteral("--headless") << QStringLiteral("--config") << config
             << QStringLiteral("--open") << QStringLiteral("SUP00300") << QStringLiteral("--command")
             << QStringLiteral("print") << QStringLiteral("--output")
             << dir.filePath(QStringLiteral("coleta.pdf"));
    else
        args << QStringLiteral("-platform") << QStringLiteral("offscreen") << QStringLiteral("--config")
             << config << QStringLiteral("--open") << QStringLiteral("SUP00300")
             << QStringLiteral("--screenshot") << dir.filePath(QStringLiteral("tela.png"));

    QProcess host;
    host.setProcessEnvironment(e);
    host.setWorkingDirectory(QDir::rootPath()); // relative paths are the settings file's, not the cwd's
    host.start(QStringLiteral(SUPHOST_EXE), args);
    ASSERT_TRUE(host.waitForFinished(kGuardMs)) << "the run hangs";
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    // A crash also gives a non-zero code; this separates it from a deliberate exit with the
    // expected status.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), row.status) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(row.message))) << err.toStdString();
    // A database that is not there or does not open: where it is set, and how to try the demo instead.
    // (The folder's name is not compared: a one-letter test password is masked in it too.)
    if (row.status == 3 && std::strcmp(row.name, "no_database_configured") != 0) {
        EXPECT_TRUE(err.contains(QStringLiteral(" Confira a seção [database] de '/"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("/suphost.ini'; para conhecer o programa com o banco de "
                                                "demonstração, rode 'suphost --demo'.")))
            << err.toStdString();
    }
    // The password file row and the password key row both use this word as their secret; for the
    // others the check holds trivially.
    EXPECT_FALSE(err.contains(QStringLiteral("segredo"))) << err.toStdString();
    // Joining the names gives an empty string for an empty folder and, on failure, shows which
    // files were left.
    EXPECT_EQ(outputsIn(dir.path()).join(u' ').toStdString(), "");
}

// The cases come from two lists, so the name joins both parts: 'missing_sqlite_file_headless' and
// 'missing_sqlite_file_screenshot'. Without the suffix the two modes would share a name, which
// GoogleTest rejects.
std::string startName(const ::testing::TestParamInfo<std::tuple<StartFailure, Mode>>& info)
{
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Mode::Headless ? "_headless" : "_screenshot");
}

INSTANTIATE_TEST_SUITE_P(Table, StartUp,
                         ::testing::Combine(::testing::ValuesIn(kStartFailures),
                                            ::testing::Values(Mode::Headless, Mode::Screenshot)),
                         startName);

// ---- Signals and the time limit during a long report ----------------------------------------------

struct Stop
{
    const char* name;
    TestDatabases::Backend backend;
    int signal; // 0: --timeout
    // The whole last line of standard error, not a part of it as in the start-up table.
    const char* message;
};

const Stop kStops[] = {
    {"sigterm_sqlite", TestDatabases::Backend::SQLite, SIGTERM,
     "Execução interrompida pelo sinal SIGTERM; nenhum arquivo foi gravado."},
    {"sigint_sqlite", TestDatabases::Backend::SQLite, SIGINT,
     "Execução interrompida pelo sinal SIGINT; nenhum arquivo foi gravado."},
    {"timeout_sqlite", TestDatabases::Backend::SQLite, 0,
     "Tempo limite de 1 s excedido: execução interrompida; nenhum arquivo foi gravado."},
    {"sigterm_firebird", TestDatabases::Backend::Firebird, SIGTERM,
     "Execução interrompida pelo sinal SIGTERM; nenhum arquivo foi gravado."},
    {"sigint_firebird", TestDatabases::Backend::Firebird, SIGINT,
     "Execução interrompida pelo sinal SIGINT; nenhum arquivo foi gravado."},
};

void PrintTo(const Stop& s, std::ostream* os)
{
    *os << s.name;
}

// True once the process holds a file of the output folder open (its PDF, still without a name): the
// report is being written. The settings and the database live elsewhere.
bool writingInto(qint64 pid, const QString& folder)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // System is needed because the link of a file without a name leads to no existing path, and
    // QDir lists such broken links only under that filter. The slash after the folder keeps
    // '/tmp/a' from matching '/tmp/ab'.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().startsWith(folder + u'/'))
            return true;
    return false;
}

class LongRun : public ::testing::TestWithParam<Stop>
{
protected:
    // Returns the reading connection of a large database built once per backend and shared by its
    // rows, since filling it is slow. The host only reads it, so one row can't disturb the next.
    // If create() throws, nothing is stored and the next row tries again.
    static DBGeral::ConnectionSettings database(TestDatabases::Backend backend)
    {
        static std::map<TestDatabases::Backend, TestDatabases::Database> made;
        auto it = made.find(backend);
        if (it == made.end())
            it = made.emplace(backend,
                              TestDatabases::create(backend, QStringLiteral("longo"), longRunProducts(backend)))
                     .first;
        return it->second.reader;
    }
};

TEST_P(LongRun, EndsWithinTheGuardWithStatus3AndNoFile)
{
    const Stop& row = GetParam();
    ASSERT_EQ(TestDatabases::missing(row.backend).toStdString(), "");
    DBGeral::ConnectionSettings db;
    ASSERT_NO_THROW(db = database(row.backend));
    // The settings and the PDF go to separate folders because writingInto() takes any open file
    // under the output folder as the report; a settings file there could trigger the signal too
    // early.
    QTemporaryDir dir, out;
    ASSERT_TRUE(dir.isValid() && out.isValid());
    const QString config = writeConfig(dir.path(), db);
    const QString pdf = out.filePath(QStringLiteral("coleta.pdf"));
    // The period runs from 2000 to 2099 and is given once in each date form the command line
    // accepts.
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--config"),
                     config,
                     QStringLiteral("--open"),
                     QStringLiteral("SUP00300"),
                     QStringLiteral("--set"),
                     QStringLiteral("depDataIni=2000-01-01"),
                     QStringLiteral("--set"),
                     QStringLiteral("depDataFin=31/12/2099"),
                     QStringLiteral("--command"),
                     QStringLiteral("print"),
                     QStringLiteral("--output"),
                     pdf};
    if (row.signal == 0)
        args << QStringLiteral("--timeout") << QStringLiteral("1");

    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(QStringLiteral(SUPHOST_EXE), args);
    // The process id used below for /proc and for kill() exists only once the process has started.
    ASSERT_TRUE(host.waitForStarted());
    if (row.signal != 0) {
        QElapsedTimer guard;
        guard.start();
        // Polls every 10 ms until the PDF is open, since a signal sent earlier would test the
        // start-up and not the writing. The guard bounds the wait if the file never appears.
        while (!writingInto(host.processId(), out.path()) && host.state() == QProcess::Running &&
               guard.elapsed() < kGuardMs)
            QThread::msleep(10);
        ASSERT_EQ(host.state(), QProcess::Running)
            << "the report ended before the signal: " << host.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(host.processId()), row.signal);
    }
    QElapsedTimer ending;
    ending.start();
    // After a signal only the ending is timed, so 10 s is enough. In the timeout row the clock
    // covers the whole run, start-up included, and gets the longer guard.
    ASSERT_TRUE(host.waitForFinished(row.signal ? kStopGuardMs : kGuardMs)) << "the run does not end";
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 3) << err.toStdString();
    // Only the last line is compared, so lines printed earlier, by Qt or a client library for
    // example, don't matter. Trimming first keeps the final line break from making the last item
    // empty.
    EXPECT_EQ(err.trimmed().split(u'\n').last().toStdString(), row.message) << err.toStdString();
    EXPECT_EQ(outputsIn(out.path()).join(u' ').toStdString(), "");
    // Kept in the XML report of the tests, to follow how long the endings take; it decides nothing
    // here.
    RecordProperty("ms_to_end", static_cast<int>(ending.elapsed()));
}

INSTANTIATE_TEST_SUITE_P(Table, LongRun, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The period in other time zones -------------------------------------------------------------

struct Zoned
{
    const char* name;
    TestDatabases::Backend backend;
    const char* clientZone;  // the host's TZ
    const char* sessionZone; // PostgreSQL: the reading role's zone on the database (nullptr: the server's)
};

// Zones on both sides of UTC, where a day sent as an instant would slip. Midnight of 01/01/2026 in
// Tokyo (UTC+9) is 15:00 of 31/12/2025 in UTC, and midnight in UTC is 21:00 of the day before in
// São Paulo (UTC-3).
const Zoned kZoned[] = {
    {"postgresql_cliente_toquio", TestDatabases::Backend::PostgreSQL, "Asia/Tokyo", nullptr},
    {"postgresql_sessao_sao_paulo", TestDatabases::Backend::PostgreSQL, "UTC", "America/Sao_Paulo"},
    {"firebird_cliente_toquio", TestDatabases::Backend::Firebird, "Asia/Tokyo", nullptr},
    {"sqlite_cliente_toquio", TestDatabases::Backend::SQLite, "Asia/Tokyo", nullptr},
};

void PrintTo(const Zoned& z, std::ostream* os)
{
    *os << z.name;
}

class ZonedPrint : public ::testing::TestWithParam<Zoned>
{
};

// SUP003 made to print the dates its query selects from the bound period (DTINI, DTFIN) where it prints
// the period's text: the days typed are the days printed, whatever the zones.
TEST_P(ZonedPrint, TheBoundDatesPrintAsTheDaysTyped)
{
    const Zoned& row = GetParam();
    ASSERT_EQ(TestDatabases::missing(row.backend).toStdString(), "");
    TestDatabases::Database db;
    // Each row has a database of its own, named after it, so the role setting made next is bound
    // to that database and does not reach the others. Forty products are plenty, as only the first
    // page is read.
    ASSERT_NO_THROW(db = TestDatabases::create(row.backend, QString::fromLatin1(row.name), 40));
    // PostgreSQL applies such a setting to sessions opened afterwards, so it must be in place
    // before the host connects.
    if (row.sessionZone)
        TestDatabases::write(db, {QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET timezone = '%3'")
                                      .arg(db.reader.user, db.reader.database, QLatin1String(row.sessionZone))});
    QTemporaryDir dir, out;
    ASSERT_TRUE(dir.isValid() && out.isValid());
    const QString reports = dir.filePath(QStringLiteral("relatorios"));
    ASSERT_TRUE(QDir().mkpath(reports));
    QFile shipped(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QString definition = QString::fromUtf8(shipped.readAll());
    const QString validity = QStringLiteral(R"(<field name="DSVALIDADE" label="Validade" prefix="Validade: ")");
    const QString period =
        QStringLiteral(R"(<field name="DSPERIODO" label="Período de validade dos preços" prefix="Os preços devem valer de ")");
    // replace() changes nothing, without complaint, when the text is not found. If the shipped
    // report is reworded, this check fails here instead of leaving a puzzling page to compare
    // later.
    ASSERT_TRUE(definition.contains(validity) && definition.contains(period));
    definition.replace(validity, QStringLiteral(R"(<field name="DTINI" format="dd/MM/yyyy" prefix="Desde: ")"));
    definition.replace(period, QStringLiteral(R"(<field name="DTFIN" format="dd/MM/yyyy" prefix="Até: ")"));
    // The copy keeps the name of the shipped report and lives in another folder, so the source
    // tree is not touched.
    QFile copy(reports + QStringLiteral("/SUP003.xml"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(definition.toUtf8());
    copy.close();
    const QString config = writeConfig(dir.path(), db.reader);
    // The temporary object saves at the end of the statement. It replaces the reports folder that
    // writeConfig() set, and the other settings stay.
    QSettings(config, QSettings::IniFormat).setValue(QStringLiteral("reports/folder"), reports);

    const QString pdf = out.filePath(QStringLiteral("coleta.pdf"));
    QProcessEnvironment e = hostEnvironment();
    // Set for the child alone; the zone of the test process does not change.
    e.insert(QStringLiteral("TZ"), QString::fromLatin1(row.clientZone));
    QProcess host;
    host.setProcessEnvironment(e);
    host.start(QStringLiteral(SUPHOST_EXE),
               {QStringLiteral("--headless"), QStringLiteral("--config"), config, QStringLiteral("--open"),
                QStringLiteral("SUP00300"), QStringLiteral("--set"), QStringLiteral("depDataIni=01/01/2026"),
                QStringLiteral("--set"), QStringLiteral("depDataFin=31/12/2026"), QStringLiteral("--command"),
                QStringLiteral("print"), QStringLiteral("--output"), pdf});
    ASSERT_TRUE(host.waitForFinished(kGuardMs)) << "the run hangs";
    ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    QProcess text;
    // '-l 1' stops after the first page and '-' sends the text to standard output. pdftotext must
    // be on the PATH: if it can't start, the wait below returns false and the test fails.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(kGuardMs));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    // These are the days typed on the command line, after the trip through the bound parameters,
    // the server's session and the report's own format.
    EXPECT_TRUE(page.contains(QStringLiteral("Desde: 01/01/2026"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Até: 31/12/2026"))) << page.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ZonedPrint, ::testing::ValuesIn(kZoned),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---- No connection slot left ----------------------------------------------------------------------

// The reading role may hold one connection (CONNECTION LIMIT 1): the host's own opens, the report's
// copy is refused by the server ("too many connections for role", SQLSTATE 53300). A scheduler retries
// on 3: that is a failure of the system, said once, nothing written.
TEST(NoSlot, TheReportsConnectionRefusedIsAFailureOfTheSystem)
{
    using TestDatabases::Backend;
    ASSERT_EQ(TestDatabases::missing(Backend::PostgreSQL).toStdString(), "");
    TestDatabases::Database db;
    ASSERT_NO_THROW(db = TestDatabases::create(Backend::PostgreSQL, QStringLiteral("sem_vagas"), 40));
    QTemporaryDir dir, out;
    ASSERT_TRUE(dir.isValid() && out.isValid());
    // Roles belong to the whole PostgreSQL server and not to one database, so the process id keeps
    // two runs at the same time from using the same name.
    const QString role = QStringLiteral("sup_uma_vaga_%1").arg(::getpid());
    const QString password = QStringLiteral("Vaga%1x").arg(::getpid());
    DBGeral::ConnectionSettings reader = db.reader;
    reader.user = role;
    reader.passwordFile = dir.filePath(QStringLiteral("senha"));
    {
        QFile file(reader.passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Permissions are narrowed before the password is written, and the host needs them so: it
        // refuses a password file that others can read, which would end the run before any
        // connection is made.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(password.toUtf8());
    }
    // The grants give the role all it needs to read the tables, so the one thing left to fail is
    // the second connection. It must be an ordinary role, as PostgreSQL does not hold superusers
    // to the limit.
    TestDatabases::write(db, {QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 1 PASSWORD '%2'").arg(role, password),
                              QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role),
                              QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(role)});
    const QString config = writeConfig(dir.path(), reader);
    const QString pdf = out.filePath(QStringLiteral("coleta.pdf"));
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(QStringLiteral(SUPHOST_EXE),
               {QStringLiteral("--headless"), QStringLiteral("--config"), config, QStringLiteral("--open"),
                QStringLiteral("SUP00300"), QStringLiteral("--set"), QStringLiteral("depDataIni=01/03/2024"),
                QStringLiteral("--set"), QStringLiteral("depDataFin=31/03/2024"), QStringLiteral("--command"),
                QStringLiteral("print"), QStringLiteral("--output"), pdf});
    // The result is kept and not asserted here: a fatal check would leave the test before the role
    // is dropped, and the role would stay on the server.
    const bool ended = host.waitForFinished(kGuardMs);
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    // The order matters: PostgreSQL won't drop a role that still holds privileges, and DROP OWNED
    // takes away those granted in this database.
    TestDatabases::write(db, {QStringLiteral("DROP OWNED BY %1").arg(role), QStringLiteral("DROP ROLE %1").arg(role)});
    ASSERT_TRUE(ended) << "the run hangs";
    // The host's own connection had succeeded, so this is a failure in the middle of the work, and
    // it must give the same status as a server that can't be reached.
    EXPECT_EQ(host.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("não há conexões livres no servidor"))) << err.toStdString();
    EXPECT_EQ(outputsIn(out.path()).join(u' ').toStdString(), "");
}

} // namespace
