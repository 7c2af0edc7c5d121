// The host end to end: the real package loaded from its folder, one window instance, a fresh window
// after a close, errors that leave the host usable, the command-line options.
#include "TfrmPedColPrecReg.h"
#include "ConsoleDialogs.h"
#include "DemoReports.h"
#include "HostApp.h"
#include "MainWindow.h"
#include "PackageLoader.h"
#include "RecordingDialogs.h"
#include "data/DBGeral.h"
#include "core/Errors.h"
#include "ui/dialogs/Dispatch.h"
#include "core/Lumeris.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A small branch table is all the window reads when it opens.
QString makeDatabase(const QTemporaryDir& dir)
{
    // The file lives in the test's temporary folder, so it disappears with the QTemporaryDir and
    // no two tests share rows.
    const QString file = dir.filePath(QStringLiteral("host.sqlite"));
    {
        // A connection name of its own keeps this setup apart from the default connection. The
        // inner block matters: db and q must be destroyed before removeDatabase below, or Qt warns
        // that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, "
                                          "NMFILIAL VARCHAR(30), CDFILCENTCMP VARCHAR(4))")));
        // Later tests lean on these rows: there are three of them, 0002 points to 0001 as its
        // central branch, and 0003 has NULL there. Change them together with the branch test.
        EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo', NULL), "
                                          "('0002', 'Filial Campinas', '0001'), ('0003', 'Filial Recife', NULL)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    return file;
}

QString writeConfig(const QTemporaryDir& dir, const QString& packageFolder)
{
    const QString file = dir.filePath(QStringLiteral("suphost.ini"));
    // QSettings writes its pending values at the latest when it is destroyed, which happens as
    // this function returns, so the caller can load the file straight away.
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(QStringLiteral("packages/folder"), packageFolder);
    // A copy of the shipped definitions: nothing a test does reaches the source tree.
    const QString reports = dir.filePath(QStringLiteral("reports"));
    EXPECT_TRUE(QDir().mkpath(reports));
    // QFile::copy fails when the target exists and does not create folders, hence the mkpath
    // before it and one call of writeConfig per temporary folder.
    EXPECT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"), reports + QStringLiteral("/SUP003.xml")));
    ini.setValue(QStringLiteral("reports/folder"), reports);
    ini.setValue(QStringLiteral("database/driver"), QStringLiteral("sqlite"));
    ini.setValue(QStringLiteral("database/database"), makeDatabase(dir));
    // The starting branch is deliberately one whose central branch differs from itself (0002 gives
    // 0001), so a test can tell the two codes apart.
    ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0002"));
    ini.setValue(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999"));
    return file;
}

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The order counts: the session values and the database connection must be in place before
        // MainWindow is built, because the window reads the branch table when it opens.
        settings = HostSettings::load(writeConfig(dir, QStringLiteral(SUP_PACKAGE_DIR)));
        settings.applySession();
        DBGeral::open(settings.database);
        window = std::make_unique<MainWindow>(settings);
        window->show();
        // Showing a window is asynchronous. The focus and key events of the tests need it on
        // screen, so the fixture waits, and a timeout here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Reverse of SetUp: the window and the screens inside it go while the connection is still
        // open, and only then is the database closed.
        window.reset();
        DBGeral::close();
    }

    // The list comes in order of creation, so first() is the oldest open screen. The pointers are
    // good only until that screen is closed or its package unloaded.
    QList<QMdiSubWindow*> screens() const { return window->mdiArea()->subWindowList(); }

    // Declared first, so it is destroyed last: the settings, database and report files outlive
    // every other member.
    QTemporaryDir dir;
    HostSettings settings;
    // It is handed to nobody. Being alive is enough for the host's messages to be recorded in it
    // instead of waiting for a click, so it has to exist before the window does.
    RecordingDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(HostTest, OpensOneWindowAndBringsItForwardRestored)
{
    ASSERT_TRUE(window->openScreen(QStringLiteral("SUP00300")));
    ASSERT_EQ(screens().size(), 1);
    QMdiSubWindow* sub = screens().first();
    auto* form = qobject_cast<TfrmPedColPrecReg*>(sub->widget());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(boStCriado);
    // The global is a guarded pointer, set by the time openScreen returns, and it must name the
    // very form inside the subwindow.
    EXPECT_EQ(frmPedColPrecReg.data(), form);
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Pedido de Coleta por Região"));
    EXPECT_EQ(form->size(), QSize(439, 282));
    // The first activation may still be pending when openScreen returns, so the flag is polled
    // while events run. Reading the lists before it falls could catch the form half prepared.
    QTRY_VERIFY(!form->primAtivacao());
    EXPECT_EQ(form->listaRegi(), QStringLiteral("T"));

    form->rbtListaRegi->setChecked(true); // a filter the user changed stays when the window is called again
    // Minimised first and then called in lower case: one call shows that the screen code ignores
    // case, that no second form is made and that the old one is restored.
    sub->showMinimized();
    ASSERT_TRUE(window->openScreen(QStringLiteral("sup00300")));
    EXPECT_EQ(screens().size(), 1);
    EXPECT_EQ(screens().first()->widget(), form);
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_TRUE(form->rbtListaRegi->isChecked());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(HostTest, ClosingAndCallingAgainMakesAFreshWindow)
{
    ASSERT_TRUE(window->openScreen(QStringLiteral("SUP00300")));
    // The QPointer turns null when the widget is destroyed, which is how the test sees the
    // deletion. The plain pointer form dangles from then on and must not be used after the close.
    QPointer<QWidget> first = screens().first()->widget();
    auto* form = qobject_cast<TfrmPedColPrecReg*>(first.data());
    QTRY_VERIFY(!form->primAtivacao());
    // Moves the form away from its starting state: the list goes from "T" to empty. Without this
    // change, the checks on the second window could not tell a fresh form from a reused one.
    form->rbtListaComp->setChecked(true);
    EXPECT_TRUE(form->listaComp().isEmpty());

    screens().first()->close();
    // Closing may leave the deletion to the event loop, so this polls. The checks on the globals
    // come after it because they describe the state once the form is gone.
    QTRY_VERIFY(first.isNull());
    EXPECT_FALSE(boStCriado);
    EXPECT_TRUE(frmPedColPrecReg.isNull()); // never a reference to a freed window
    EXPECT_TRUE(screens().isEmpty());

    ASSERT_TRUE(window->openScreen(QStringLiteral("SUP00300")));
    auto* fresh = qobject_cast<TfrmPedColPrecReg*>(screens().first()->widget());
    ASSERT_NE(fresh, nullptr);
    QTRY_VERIFY(!fresh->primAtivacao());
    EXPECT_TRUE(fresh->rbtTodosComp->isChecked());
    EXPECT_EQ(fresh->listaComp(), QStringLiteral("T"));
    EXPECT_EQ(fresh->listaRegi(), QStringLiteral("T"));
}

TEST_F(HostTest, UnloadingClosesThePackagesWindows)
{
    ASSERT_TRUE(window->openScreen(QStringLiteral("SUP00300")));
    ASSERT_TRUE(window->packages().isLoaded(QStringLiteral("PKG_SUP00300")));
    // Unlike a close by hand, nothing is polled afterwards: the package's windows must already be
    // gone when unload returns, since no event loop runs before the next checks.
    ASSERT_TRUE(window->packages().unload(QStringLiteral("PKG_SUP00300")));
    EXPECT_TRUE(screens().isEmpty());
    EXPECT_FALSE(boStCriado);
    EXPECT_FALSE(window->packages().isLoaded(QStringLiteral("PKG_SUP00300")));
}

TEST_F(HostTest, TheBranchChosenInTheStatusBarIsTheOneTheNextRefreshUses)
{
    // The combo box is found by its object name, so renaming it in the main window breaks this
    // lookup without any compile error.
    auto* branches = window->findChild<QComboBox*>(QStringLiteral("branchChoice"));
    ASSERT_NE(branches, nullptr);
    ASSERT_EQ(branches->count(), 3); // the rows of FILIAL
    EXPECT_EQ(branches->currentData().toString(), QStringLiteral("0002"));
    ASSERT_TRUE(window->openScreen(QStringLiteral("SUP00300")));
    auto* form = qobject_cast<TfrmPedColPrecReg*>(screens().first()->widget());
    // The form opened under 0002, and the row of 0002 in FILIAL names 0001 as its central branch.
    EXPECT_EQ(form->qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("0001"));

    branches->setFocus();
    // A key press rather than setCurrentIndex, because it takes the route of a user's choice and
    // makes the combo box emit activated. One step down from 0002 lands on 0003.
    QTest::keyClick(branches, Qt::Key_Down); // 0003, a branch that is its own central branch
    EXPECT_EQ(Lumeris::FiliProc(), QStringLiteral("0003"));
    // The choice is stored as well as applied: the key that writeConfig set to 0002 now holds
    // 0003.
    EXPECT_EQ(QSettings(settings.file, QSettings::IniFormat).value(QStringLiteral("session/branch")).toString(),
              QStringLiteral("0003"));

    // The handler is called directly with parameters parsed from a small statement, so no report
    // has to run. The form was opened under 0002, so a branch remembered from that moment would
    // show up here as 0002 or 0001.
    TParams params = TParams::parse(QStringLiteral("SELECT :P_CDFILIAL, :P_CDFILIPROC"));
    bool handled = false;
    form->rpddPadraoBeforeGetQueryParams(params, handled);
    EXPECT_EQ(params.ParamByName(QStringLiteral("P_CDFILIPROC")).AsString(), QStringLiteral("0003"));
    EXPECT_EQ(params.ParamByName(QStringLiteral("P_CDFILIAL")).AsString(), QStringLiteral("0003"));
}

TEST_F(HostTest, UnknownScreenIsToldAndTheHostGoesOn)
{
    // The failure comes back as false plus one recorded error, not as an exception, and the same
    // main window then opens a real screen.
    EXPECT_FALSE(window->openScreen(QStringLiteral("SUP99999")));
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")), QStringList{QStringLiteral("Tela 'SUP99999' não encontrada.")});
    EXPECT_TRUE(window->openScreen(QStringLiteral("SUP00300")));
}

TEST(HostPackages, AMissingPackageIsReportedWithItsFolder)
{
    QTemporaryDir empty;
    PackageLoader loader(empty.path(), nullptr);
    try {
        loader.open(QStringLiteral("PKG_SUP00300"));
        // Reached only if open returns normally. An exception of another type is not caught below
        // and fails the test too.
        FAIL() << "a package that is not in the folder was loaded";
    } catch (const EUserError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("PKG_SUP00300"))) << e.what();
        EXPECT_TRUE(e.text().contains(empty.path())) << e.what();
    }
    // A failed open must leave no entry behind, or a later call would take the package for loaded.
    EXPECT_FALSE(loader.isLoaded(QStringLiteral("PKG_SUP00300")));
}

TEST(HostSettingsFile, RelativePathsAreTheSettingsFilesNotTheWorkingFolders)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("conf/suphost.ini"));
    // The settings go one level below the temporary folder, so a path resolved against the wrong
    // base gives a different result.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("conf"))));
    {
        // The block ends the writer before load reads the file, which puts the values on disk
        // first.
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(QStringLiteral("packages/folder"), QStringLiteral("pacotes"));
        ini.setValue(QStringLiteral("reports/folder"), QStringLiteral("../relatorios"));
        ini.setValue(QStringLiteral("database/driver"), QStringLiteral("sqlite"));
        ini.setValue(QStringLiteral("database/database"), QStringLiteral("dados/sup.sqlite"));
        ini.setValue(QStringLiteral("database/password_file"), QStringLiteral("senha.txt"));
    }
    const QString conf = QFileInfo(file).absolutePath();
    const HostSettings s = HostSettings::load(file);
    EXPECT_EQ(s.packageFolder, conf + QStringLiteral("/pacotes"));
    // Both sides are cleaned because the joined path may keep its dots: conf/../relatorios and
    // relatorios are the same folder but not the same text.
    EXPECT_EQ(QDir::cleanPath(s.reportFolder), QDir::cleanPath(dir.filePath(QStringLiteral("relatorios"))));
    EXPECT_EQ(s.database.database, conf + QStringLiteral("/dados/sup.sqlite"));
    EXPECT_EQ(s.database.passwordFile, conf + QStringLiteral("/senha.txt"));
}

TEST(HostSettingsFile, APasswordInTheFileIsRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("suphost.ini"));
    // The temporary QSettings is destroyed at the end of this statement, and that writes the file
    // before load opens it.
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("database/password"), QStringLiteral("segredo"));
    try {
        HostSettings::load(file);
        FAIL() << "a password in the settings was accepted";
    } catch (const EUserError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("A senha do banco de dados não pode ficar"))) << e.what();
        // The refusal may name the problem but must not repeat the password, since messages can
        // end up on screen or in a log.
        EXPECT_FALSE(e.text().contains(QStringLiteral("segredo")));
    }
}

// In the window a refusal while starting is a message box, and the host ends with the status.
struct InteractiveRefusal
{
    const char* name;
    const char* key; // written into the settings; nullptr: no settings file at all
    int status;
    // UTF-8 text compared only with the start of the message, because what follows can vary, such
    // as the path of the temporary folder.
    const char* message;
};

TEST(HostStartUp, InTheWindowARefusalIsAMessageAndTheStatus)
{
    const InteractiveRefusal rows[] = {
        {"password_key", "database/password", 1, "A senha do banco de dados não pode ficar"},
        {"missing_config", nullptr, 2, "O arquivo de configuração '"},
    };
    for (const InteractiveRefusal& row : rows) {
        // A new folder for each row: the second row needs the settings file to be absent, and a
        // shared folder would still hold the one from the first row.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("suphost.ini"));
        if (row.key)
            QSettings(file, QSettings::IniFormat).setValue(QString::fromLatin1(row.key), QStringLiteral("segredo"));
        HostOptions options;
        options.config = file;
        RecordingDialogs dialogs;
        // The test process already has its QApplication, and only one may exist, so run receives
        // it and returns the status instead of ending the process.
        EXPECT_EQ(HostApp::run(*qApp, options), row.status) << row.name;
        // This has to stop the test when it fails, because the next lines index the first recorded
        // dialog.
        ASSERT_EQ(dialogs.shown.size(), 1u) << row.name;
        EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("error")) << row.name;
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(QString::fromUtf8(row.message)))
            << row.name << ": " << dialogs.shown[0].text.toStdString();
    }
}

// Without a user the first error sets the status: the database's failures are the system's.
TEST(HostStartUp, ConsoleStatusFollowsTheKindOfError)
{
    const std::pair<std::function<void()>, int> rows[] = {
        {[] { throw EDatabaseError(QStringLiteral("Servidor perdido.")); }, 3},
        {[] { throw EUserError(QStringLiteral("Produto final deve ser informado.")); }, 1},
    };
    for (const auto& [thrower, status] : rows) {
        // A new object for each row, so the status left by one error cannot decide the next. Like
        // RecordingDialogs, it receives messages just by being alive.
        ConsoleDialogs console;
        // guard catches what the function throws, passes it to the current dialogs and answers
        // false, so the exception does not reach the test.
        EXPECT_FALSE(Dispatch::guard(thrower));
        EXPECT_EQ(console.status, status);
        console.showError(QStringLiteral("depois"));
        EXPECT_EQ(console.status, status); // the first one stays
    }
}

// The executable itself, as a user starts it.
class HostProcess : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

TEST_F(HostProcess, WithoutADisplayItExplainsInOneLine)
{
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a test run under the offscreen platform would pass it on, and the
    // child would then start without needing a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(SUPHOST_EXE), {QStringLiteral("--open"), QStringLiteral("SUP00300")});
    // The exit code means something only once the process has ended, so a timeout stops the test
    // here.
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 2);
    // Trimming removes the final line break, which would otherwise count as a second, empty line.
    const QStringList lines = QString::fromLocal8Bit(host.readAllStandardError()).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("xvfb-run")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("-platform offscreen")));
}

TEST_F(HostProcess, HelpAndVersionAnswerWithoutADisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const char* option : {"--help", "--version"}) {
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(SUPHOST_EXE), {QString::fromLatin1(option)});
        ASSERT_TRUE(host.waitForFinished(10000));
        EXPECT_EQ(host.exitCode(), 0) << option;
        const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(qstrcmp(option, "--help") == 0 ? QStringLiteral("Uso: ")
                                                                  : QStringLiteral("suphost ")))
            << out.toStdString();
        EXPECT_EQ(host.readAllStandardError().toStdString(), "");
    }
}

// A user who installed the host and configured nothing: the one message says which files to set, and
// how to try the demo, and the log keeps it.
TEST_F(HostProcess, WithoutADatabaseItNamesTheSettingsFilesAndTheDemo)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the XDG folders unset, the configuration and state paths fall back to HOME, which is
    // set to the temporary folder below. The user's own settings and log stay out of the test.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), dir.path());
    QProcess host;
    host.setProcessEnvironment(env);
    const QString pdf = dir.filePath(QStringLiteral("coleta.pdf"));
    host.start(QStringLiteral(SUPHOST_EXE), {QStringLiteral("--headless"), QStringLiteral("--open"),
                                             QStringLiteral("SUP00300"), QStringLiteral("--command"),
                                             QStringLiteral("print"), QStringLiteral("--output"), pdf});
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 3);
    // The build tree has no system file: it names where the installation's would be.
    const QString system = QDir::cleanPath(QFileInfo(QStringLiteral(SUPHOST_EXE)).absolutePath() +
                                           QStringLiteral("/../etc/suphost/suphost.ini"));
    const QString expected =
        QStringLiteral("Nenhum banco de dados configurado: informe a seção [database] no arquivo de configuração "
                       "do usuário, '%1/.config/SupApp/suphost/suphost.ini', ou no do sistema, '%2'; para "
                       "conhecer o programa com o banco de demonstração, rode 'suphost --demo'.")
            .arg(dir.path(), system);
    EXPECT_EQ(QString::fromLocal8Bit(host.readAllStandardError()).trimmed(), expected);
    QFile log(dir.filePath(QStringLiteral(".local/state/SupApp/suphost.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Exactly one occurrence: the message must reach the log, and must not be logged again on its
    // way out.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(expected), 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(HostProcess, ScreenshotWritesThePictureOfTheWindow)
{
    const QString config = writeConfig(dir, QStringLiteral(SUP_PACKAGE_DIR));
    const QString png = dir.filePath(QStringLiteral("tela.png"));
    QProcess host;
    // The platform is given on the command line, so this run needs no display whatever the
    // environment says.
    host.start(QStringLiteral(SUPHOST_EXE), {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                             QStringLiteral("--config"), config, QStringLiteral("--open"),
                                             QStringLiteral("SUP00300"), QStringLiteral("--screenshot"), png});
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // Compared in logical pixels: at a ratio of 2 an image of 878 x 564 still gives 439 x 282, the
    // form's size in the first test.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(439, 282));
}

} // namespace

// The demo's copies of the shipped definitions follow a new version unless the user changed them.
TEST(DemoReportsFolder, UntouchedCopiesFollowTheShippedOnesAndEditedOnesStay)
{
    QTemporaryDir dir;
    const QString shipped = dir.filePath(QStringLiteral("shipped")), folder = dir.filePath(QStringLiteral("demo"));
    QDir().mkpath(shipped);
    // ASSERT_TRUE returns from the lambda only, so a failed write is reported but the test body
    // carries on.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        // A missing file reads as a text no definition here contains, so it fails a comparison
        // visibly instead of passing for an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const auto in = [](const QString& base, const char* name) { return QDir(base).filePath(QString::fromLatin1(name)); };
    write(in(shipped, "A.xml"), "a1");
    write(in(shipped, "B.xml"), "b1");
    // The demo folder does not exist yet, so this first call has to create it as well as fill it.
    DemoReports::refresh(shipped, folder);
    EXPECT_EQ(read(in(folder, "A.xml")), "a1");
    EXPECT_EQ(read(in(folder, "B.xml")), "b1");

    write(in(folder, "B.xml"), "b edited by the user");
    write(in(folder, "A-copia.xml"), "a copy the user saved");
    write(in(shipped, "A.xml"), "a2");
    write(in(shipped, "B.xml"), "b2");
    write(in(shipped, "C.xml"), "c1");
    // Both copies now differ from the shipped files: A holds a1 against a2, B holds the edit
    // against b2. Comparing with the current shipped text cannot tell them apart, so refresh has
    // to know what it delivered earlier.
    DemoReports::refresh(shipped, folder);
    EXPECT_EQ(read(in(folder, "A.xml")), "a2") << "an untouched copy follows the shipped one";
    EXPECT_EQ(read(in(folder, "B.xml")), "b edited by the user") << "an edited copy is the user's";
    EXPECT_EQ(read(in(folder, "C.xml")), "c1") << "a new shipped definition is added";
    // A file with no shipped counterpart is left alone, neither removed nor replaced.
    EXPECT_EQ(read(in(folder, "A-copia.xml")), "a copy the user saved");

    // After the user's edit the copy stays the user's at every later start, even when the shipped one moves on.
    write(in(shipped, "B.xml"), "b3");
    // Had the previous refresh noted the edited text as its own delivery, B would look untouched
    // now and be replaced with b3.
    DemoReports::refresh(shipped, folder);
    EXPECT_EQ(read(in(folder, "B.xml")), "b edited by the user");
}
