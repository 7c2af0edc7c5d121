// The host's log: Qt's warnings and errors in a file of the user's state folder that rotates, every
// secret masked, debug notes and the platform's start-up notes left out.
#include "HostApp.h"
#include "HostOptions.h"
#include "Log.h"
#include "MainWindow.h"
#include "RecordingDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class LogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(state.isValid());
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        qputenv("SUP_DB_PASSWORD", "Env-S3cret-77");
        qputenv("SUP_DB_PASSWORD_FILE", "/tmp/chave-do-banco.pw");
        char name[] = "suphost";
        char* argv[] = {name, nullptr};
        Log::install(1, argv);
    }
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        qunsetenv("SUP_DB_PASSWORD");
        qunsetenv("SUP_DB_PASSWORD_FILE");
        qunsetenv("XDG_STATE_HOME");
    }
    QString log() const { return readAll(Log::file()); }

    QTemporaryDir state;
};

TEST_F(LogFile, WarningsAndErrorsReachTheFileInTheStateFolder)
{
    qWarning("o relatório SUP003 não tem a banda de rodapé");
    qCritical("o servidor não respondeu");
    qDebug("nota de depuração");
    qInfo("nota informativa");
    EXPECT_EQ(Log::file(), state.path() + QStringLiteral("/SupApp/suphost.log"));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("aviso: o relatório SUP003 não tem a banda de rodapé")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("erro: o servidor não respondeu"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("nota "))) << text.toStdString();
    EXPECT_EQ(QFileInfo(Log::file()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(LogFile, PlatformNotesOfEveryStartAreLeftOut)
{
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'");
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("This plugin does not support raise()");
    EXPECT_FALSE(QFile::exists(Log::file())) << log().toStdString();
}

struct SecretCase
{
    const char* name;
    const char* secret; // registered with hideSecret when not empty
    const char* message;
    const char* leaked;  // must not reach the file
    const char* written; // must reach it
};

const SecretCase kSecrets[] = {
    {"RegisteredPassword", "Tr0ub4dor&3", "login recusado: Tr0ub4dor&3 inválida", "Tr0ub4dor&3",
     "login recusado: *** inválida"},
    {"PasswordInAConnectionString", "", "host=db port=5432 password=abc123xyz user=sup", "abc123xyz",
     "password=*** user=sup"},
    {"SenhaInAMessage", "", "conexão falhou (senha: Xy9-q!)", "Xy9-q!", "senha: ***"},
    {"PasswordFromTheEnvironment", "", "valor Env-S3cret-77 recusado", "Env-S3cret-77", "valor *** recusado"},
    {"WhereTheSecretIsIsNoSecret", "", "arquivo /tmp/chave-do-banco.pw aberto", "***",
     "arquivo /tmp/chave-do-banco.pw aberto"},
};

class LogSecrets : public LogFile, public ::testing::WithParamInterface<SecretCase>
{
};

TEST_P(LogSecrets, NeverReachTheFile)
{
    const SecretCase& c = GetParam();
    if (*c.secret)
        Log::hideSecret(QString::fromUtf8(c.secret));
    qWarning("%s", c.message);
    const QString text = log();
    EXPECT_FALSE(text.contains(QString::fromUtf8(c.leaked))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.written))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LogSecrets, ::testing::ValuesIn(kSecrets),
                         [](const ::testing::TestParamInfo<SecretCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LogFile, RotatesPastTheLimitKeepingThreeOldFiles)
{
    const QByteArray line(1000, 'x');
    const int lines = int(4.5 * Log::kMaxBytes / line.size());
    for (int i = 0; i < lines; ++i)
        qWarning("%d %s", i, line.constData());
    qWarning("a última linha");
    const QString path = Log::file();
    for (const QString& file :
         {path, path + QStringLiteral(".1"), path + QStringLiteral(".2"), path + QStringLiteral(".3")}) {
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_LE(QFileInfo(file).size(), Log::kMaxBytes) << file.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".4")));
    EXPECT_TRUE(log().endsWith(QStringLiteral("a última linha\n")));
    // The newest old file ends where the current one starts.
    EXPECT_GT(QFileInfo(path + QStringLiteral(".1")).size(), Log::kMaxBytes - 2 * line.size());
}

// The executable: a warning of Qt's at start (an unknown style) is logged and, in a headless run, also
// on standard error; the database password from the environment is masked in both.
// In the window too: a start without a database says once where to set it and how to try the demo, in
// a message and in the log, and the host goes on.
TEST_F(LogFile, AWindowStartWithoutADatabaseSaysWhereToSetItOnceAndLogsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("suphost.ini"));
    QSettings(config, QSettings::IniFormat).setValue(QStringLiteral("session/branch"), QStringLiteral("0001"));
    HostOptions options;
    options.config = config;
    RecordingDialogs dialogs;
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); }); // the user closes the window
    EXPECT_EQ(HostApp::run(*qApp, options), 0);
    const QString expected = QStringLiteral("Nenhum banco de dados configurado em '%1': informe a seção [database] "
                                            "nesse arquivo; para conhecer o programa com o banco de demonstração, "
                                            "rode 'suphost --demo'.")
                                 .arg(config);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("error"));
    EXPECT_EQ(dialogs.shown[0].text, expected);
    EXPECT_EQ(log().count(QStringLiteral("mensagem: ") + expected), 1) << log().toStdString();
}

// Then the screen asked for from the Telas menu says it again, where the user is, and does not open:
// never a bare "no database open" that names neither the settings nor the demo.
TEST_F(LogFile, AScreenOpenedWithoutADatabaseSaysWhereToSetIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("suphost.ini"));
    {
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0001"));
        ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
    }
    HostOptions options;
    options.config = config;
    RecordingDialogs dialogs;
    bool opened = true;
    QTimer::singleShot(0, qApp, [&opened] {
        const auto exit = qScopeGuard([] { QApplication::exit(0); }); // then the user closes the window
        MainWindow* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<MainWindow*>(top))
                window = main;
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_T, Qt::AltModifier); // Telas, its first screen
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_1);
        QApplication::processEvents();
        opened = !window->mdiArea()->subWindowList().isEmpty();
    });
    EXPECT_EQ(HostApp::run(*qApp, options), 0);
    const QString problem =
        QStringLiteral("Nenhum banco de dados configurado em '%1': informe a seção [database] "
                       "nesse arquivo; para conhecer o programa com o banco de demonstração, "
                       "rode 'suphost --demo'.")
            .arg(config);
    EXPECT_EQ(
        dialogs.texts(QStringLiteral("error")),
        (QStringList{problem, QStringLiteral("A tela SUP00300 precisa do banco de dados. ") + problem}));
    EXPECT_FALSE(opened);
}

TEST(HostLog, HeadlessRunLogsWarningsWithoutThePassword)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = QStringLiteral("Pg-Secret-4471");
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("SUP_DB_PASSWORD"), secret);
    host.setProcessEnvironment(env);
    // The style's name stands for any text of a warning that happens to repeat the password.
    host.start(QStringLiteral(SUPHOST_EXE),
               {QStringLiteral("--headless"), QStringLiteral("-style"), secret, QStringLiteral("--demo"),
                QStringLiteral("--open"), QStringLiteral("NENHUMA"), QStringLiteral("--command"),
                QStringLiteral("print"), QStringLiteral("--output"), dir.filePath(QStringLiteral("x.pdf"))});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 2); // no such screen: a wrong request
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    const QString log = readAll(dir.filePath(QStringLiteral("state/SupApp/suphost.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("invalid style override '***'"))) << log.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("invalid style override '***'"))) << err.toStdString();
    EXPECT_FALSE(log.contains(secret)) << log.toStdString();
    EXPECT_FALSE(err.contains(secret)) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("This plugin does not support"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << err.toStdString();
    // The window's own message of a run without a user is kept too.
    EXPECT_TRUE(log.contains(QStringLiteral("mensagem: Tela 'NENHUMA' não encontrada.")))
        << log.toStdString();
}

// The host's own messages take the same way as the window's: a screenshot it cannot write names the
// file on standard error with the password masked, and the log keeps the message.
TEST(HostLog, AScreenshotItCannotWriteIsToldWithoutThePassword)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = QStringLiteral("Pg-Secret-5582");
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("SUP_DB_PASSWORD"), secret);
    host.setProcessEnvironment(env);
    const QString folder = QStringLiteral("sem-pasta-") + secret; // never created
    host.start(QStringLiteral(SUPHOST_EXE),
               {QStringLiteral("--demo"), QStringLiteral("-platform"), QStringLiteral("offscreen"),
                QStringLiteral("--open"), QStringLiteral("SUP00300"), QStringLiteral("--screenshot"),
                dir.filePath(folder + QStringLiteral("/tela.png"))});
    ASSERT_TRUE(host.waitForFinished(120000));
    EXPECT_NE(host.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    const QString log = readAll(dir.filePath(QStringLiteral("state/SupApp/suphost.log")));
    const QString told = QStringLiteral("Não foi possível gravar a imagem '%1'")
                             .arg(dir.filePath(QStringLiteral("sem-pasta-***/tela.png")));
    EXPECT_TRUE(err.contains(told)) << err.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("mensagem: ") + told)) << log.toStdString();
    EXPECT_FALSE(err.contains(secret)) << err.toStdString();
    EXPECT_FALSE(log.contains(secret)) << log.toStdString();
}

} // namespace
