#include "HostApp.h"
#include "ConsoleDialogs.h"
#include "DemoReports.h"
#include "HeadlessRun.h"
#include "ui/reports/VariantMenu.h"
#include "HostSettings.h"
#include "Log.h"
#include "MainWindow.h"
#include "PackageLoader.h"
#include "RunGuard.h"
#include "ui/controls/TForm.h"
#include "core/Errors.h"
#include "data/DBGeral.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstring>

#ifdef SUP_HAVE_DEMO
#include "DemoData.h"
#endif

namespace {

// The demo configuration: an embedded SQLite database in the user's data folder, made on first use.
QString demoConfig()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/demo");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/suphost.ini");
    if (!QFileInfo::exists(file)) {
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/driver"), QStringLiteral("sqlite"));
        ini.setValue(QStringLiteral("database/database"), QStringLiteral("demo.sqlite"));
        ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0001"));
        ini.setValue(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999"));
        ini.setValue(QStringLiteral("session/locale"), QStringLiteral("pt_BR"));
        ini.setValue(QStringLiteral("reports/folder"), QStringLiteral("reports"));
    }
    return file;
}

void ensureDemoDatabase(const HostSettings& settings)
{
    if (QFileInfo::exists(settings.database.database))
        return;
#ifdef SUP_HAVE_DEMO
    ConsoleDialogs::tell(
        QStringLiteral("Criando o banco de demonstração em %1 ...").arg(settings.database.database));
    DemoOptions options;
    options.picture = settings.productPicture;
    DemoData::create(settings.database, options);
#else
    throw EUserError(QStringLiteral("O banco de demonstração %1 não existe.").arg(settings.database.database));
#endif
}

const QString kDemoHint =
    QStringLiteral("para conhecer o programa com o banco de demonstração, rode 'suphost --demo'");

// A start without a database names the file that sets it: the one given, else the user's and the system's.
QString notConfigured(const HostSettings& settings, bool given)
{
    if (given)
        return QStringLiteral("Nenhum banco de dados configurado em '%1': informe a seção [database] nesse "
                              "arquivo; %2.")
            .arg(QFileInfo(settings.file).absoluteFilePath(), kDemoHint);
    return QStringLiteral("Nenhum banco de dados configurado: informe a seção [database] no arquivo de "
                          "configuração do usuário, '%1', ou no do sistema, '%2'; %3.")
        .arg(HostSettings::userFile(), HostSettings::systemPlace(), kDemoHint);
}

// A configured database that does not open: the sentence says where it is set (the driver's detail stays apart).
QString withSettingsHint(const QString& sentence, const HostSettings& settings)
{
    return sentence + QStringLiteral(" Confira a seção [database] de '%1'; %2.")
                          .arg(QFileInfo(settings.file).absoluteFilePath(), kDemoHint);
}

// Writes a picture of the active screen's window once its first activation has run, then quits: with
// the window's first error instead (and no picture), so that a failure is never a success.
void screenshotWhenReady(MainWindow& window, const QString& file, const ConsoleDialogs& console)
{
    QTimer::singleShot(200, &window, [&window, file, &console] {
        if (console.refused()) {
            QApplication::exit(console.status);
            return;
        }
        QMdiSubWindow* sub = window.mdiArea()->activeSubWindow();
        QWidget* form = sub ? sub->widget() : nullptr;
        if (!form) {
            ConsoleDialogs::tell(QStringLiteral("Nenhuma tela aberta para a imagem."));
            QApplication::exit(ExitStatus::Refused);
            return;
        }
        // A screen still filling itself in the background ("backgroundWork") is pictured once it is done,
        // or after ten seconds as it is then.
        QElapsedTimer waited;
        waited.start();
        const QPointer<QWidget> alive(form);
        const auto busy = [&] { return alive && alive->property("backgroundWork").toBool() && waited.elapsed() < 10000; };
        if (busy()) {
            QEventLoop loop;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                if (!busy())
                    loop.quit();
            });
            tick.start(20);
            loop.exec();
        }
        if (!alive) {
            ConsoleDialogs::tell(QStringLiteral("A tela foi fechada antes da imagem."));
            QApplication::exit(ExitStatus::Refused);
            return;
        }
        // Whole or not at all: a temporary file renamed over the target.
        QSaveFile out(file);
        const bool saved = out.open(QIODevice::WriteOnly) && form->grab().save(&out, "PNG") && out.commit();
        if (!saved)
            ConsoleDialogs::tell(
                QStringLiteral("Não foi possível gravar a imagem '%1': %2.").arg(file, out.errorString()));
        QApplication::exit(saved ? ExitStatus::Done : ExitStatus::Refused);
    });
}

} // namespace

namespace HostApp {

bool checkDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--headless") == 0)
            return true;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    // The hint repeats the request; without a configuration named it runs on the demo database.
    QByteArray request;
    bool configured = false;
    for (int i = 1; i < argc; ++i) {
        configured =
            configured || std::strcmp(argv[i], "--demo") == 0 || std::strncmp(argv[i], "--config", 8) == 0;
        request += QByteArray(" ") + argv[i];
    }
    if (!configured)
        request.prepend(" --demo");
    const QString command = QString::fromLocal8Bit(argv[0]) + QString::fromLocal8Bit(request);
    ConsoleDialogs::tell(
        QStringLiteral("Nenhuma tela gráfica disponível (DISPLAY vazio): rode sob uma tela virtual com "
                       "'xvfb-run -a %1' (na pasta do projeto: 'xvfb-run -a scripts/run') ou sem janela com "
                       "'%1 -platform offscreen'.")
            .arg(command));
    return false;
}

int run(QApplication& app, const HostOptions& options)
{
    QApplication::setApplicationName(QStringLiteral("suphost"));
    QApplication::setOrganizationName(QStringLiteral("SupApp"));
    // The screens are laid out for MS Sans Serif; the metric-compatible free faces keep captions whole.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial")});

    // The run mode comes first, before anything that can fail: without a user every message goes
    // to standard error and nothing waits for a click.
    std::unique_ptr<ConsoleDialogs> console;
    if (!options.interactive())
        console = std::make_unique<ConsoleDialogs>(options.request.output, options.request.title);
    const bool headless = options.mode == HostOptions::Mode::Headless;
    if (headless)
        RunGuard::setOutput(options.request.output);
    else if (options.mode == HostOptions::Mode::Screenshot)
        RunGuard::setOutput(options.screenshot);
    // The status a failed start-up step ends the run with (a window shows the message first).
    auto fails = [&](int status, const std::function<void()>& step) {
        if (Dispatch::guard(step))
            return false;
        RunGuard::settle(status);
        return true;
    };

    QString configFile = options.config;
    if (!configFile.isEmpty() && !QFileInfo(configFile).isFile() && fails(ExitStatus::WrongRequest, [&] {
            throw EUserError(QStringLiteral("O arquivo de configuração '%1' não existe.").arg(configFile));
        }))
        return ExitStatus::WrongRequest;
    if (configFile.isEmpty())
        configFile = options.demo ? demoConfig() : HostSettings::defaultFile();
    HostSettings settings;
    if (fails(ExitStatus::Refused, [&] { settings = HostSettings::load(configFile); }))
        return ExitStatus::Refused;
    settings.applySession();

    // Said once, and logged: a run without a user logs what it shows anyway.
    QString databaseProblem, databaseProblemDetail; // said again by the window when a screen is asked for
    const auto logged = [&](const QString& sentence, const QString& detail = QString()) {
        if (!console)
            Log::screenMessage(ErrorDetail::join(sentence, detail));
        databaseProblem = sentence;
        databaseProblemDetail = detail;
        return sentence;
    };
    const bool databaseOk = Dispatch::guard([&] {
        if (settings.database.database.isEmpty())
            throw EDatabaseError(logged(notConfigured(settings, !options.config.isEmpty())));
        try {
            if (options.demo) {
                DemoReports::refresh(HostSettings::shippedReportFolder(), settings.reportFolder);
                ensureDemoDatabase(settings);
            }
            DBGeral::open(settings.database);
        } catch (const EDatabaseError& e) {
            if (options.demo)
                throw;
            throw EDatabaseError(logged(withSettingsHint(e.sentence(), settings), e.detail()), e.detail());
        } catch (const EUserError& e) {
            if (options.demo)
                throw;
            throw EUserError(logged(withSettingsHint(e.sentence(), settings), e.detail()), e.detail());
        }
    });
    // Without a user a database that cannot be opened ends the run; a window goes on without it.
    if (!databaseOk && console) {
        RunGuard::settle(ExitStatus::Failure);
        return ExitStatus::Failure;
    }

    if (headless) {
        VariantMenu::setDefaultsEnabled(false);
        PackageLoader packages(settings.packageFolder, nullptr);
        const int status = HeadlessRun::run(options.request, packages, *console);
        RunGuard::settle(status);
        return status;
    }

    MainWindow window(settings);
    window.setDatabaseProblem(databaseProblem, databaseProblemDetail);
    window.show();
    if (!options.open.isEmpty())
        window.openScreen(options.open);
    if (console)
        screenshotWhenReady(window, options.screenshot, *console);
    const int status = app.exec();
    RunGuard::settle(status);
    return status;
}

} // namespace HostApp
