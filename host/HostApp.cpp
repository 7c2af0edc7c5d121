#include "HostApp.h"
#include "ConsoleDialogs.h"
#include "HeadlessRun.h"
#include "HostSettings.h"
#include "MainWindow.h"
#include "PackageLoader.h"
#include "ui/controls/TForm.h"
#include "data/DBGeral.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstring>

#ifdef SUP_HAVE_DEMO
#include "DemoData.h"
#endif

namespace {

void tell(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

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

// The demo keeps its report definitions (and the copies the user saves) in its own folder, seeded
// with the shipped ones it does not have yet.
void ensureDemoReports(const QString& folder)
{
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/../reports"));
    QDir().mkpath(folder);
    for (const QFileInfo& file : shipped.entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
        const QString target = QDir(folder).filePath(file.fileName());
        if (!QFileInfo::exists(target))
            QFile::copy(file.absoluteFilePath(), target);
    }
}

void ensureDemoDatabase(const HostSettings& settings)
{
    if (QFileInfo::exists(settings.database.database))
        return;
#ifdef SUP_HAVE_DEMO
    tell(QStringLiteral("Criando o banco de demonstração em %1 ...").arg(settings.database.database));
    DemoOptions options;
    options.picture = settings.productPicture;
    DemoData::create(settings.database, options);
#else
    throw EUserError(QStringLiteral("O banco de demonstração %1 não existe.").arg(settings.database.database));
#endif
}

// Writes a picture of the active screen's window once its first activation has run, then quits.
void screenshotWhenReady(MainWindow& window, const QString& file)
{
    QTimer::singleShot(200, &window, [&window, file] {
        QMdiSubWindow* sub = window.mdiArea()->activeSubWindow();
        QWidget* form = sub ? sub->widget() : nullptr;
        if (!form) {
            tell(QStringLiteral("Nenhuma tela aberta para a imagem."));
            QApplication::exit(1);
            return;
        }
        const bool saved = form->grab().save(file, "PNG");
        if (!saved)
            tell(QStringLiteral("Não foi possível gravar %1.").arg(file));
        QApplication::exit(saved ? 0 : 1);
    });
}

} // namespace

namespace HostApp {

void quietPlatformNotes()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            ConsoleDialogs::tell(text);
    });
}

bool checkDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--headless") == 0)
            return true;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    std::fprintf(stderr, "Nenhuma tela gráfica disponível (DISPLAY vazio): rode sob Xvfb com "
                         "'xvfb-run -a %s ...' ou sem janela com '%s -platform offscreen ...'.\n",
                 argv[0], argv[0]);
    return false;
}

int run(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("suphost"));
    QApplication::setOrganizationName(QStringLiteral("SupApp"));
    // The screens are laid out for MS Sans Serif; the metric-compatible free faces keep captions whole.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial")});

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Suprimentos: telas de compras."));
    parser.addHelpOption();
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Arquivo de configuração."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Usa o banco SQLite de demonstração."));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Abre uma tela ao iniciar."),
                                  QStringLiteral("tela"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Grava uma imagem PNG da tela aberta e sai."),
                                        QStringLiteral("arquivo"));
    const QCommandLineOption headless(QStringLiteral("headless"), QStringLiteral("Roda a tela sem janela."));
    const QCommandLineOption set(QStringLiteral("set"), QStringLiteral("Preenche um controle (NOME=VALOR)."),
                                 QStringLiteral("NOME=VALOR"));
    const QCommandLineOption pick(QStringLiteral("pick"),
                                  QStringLiteral("Escolhe códigos num botão de pesquisa (NOME=COD,COD)."),
                                  QStringLiteral("NOME=CODIGOS"));
    const QCommandLineOption command(QStringLiteral("command"), QStringLiteral("print ou saveas."),
                                     QStringLiteral("comando"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("Arquivo PDF de saída."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Título para salvar como."),
                                   QStringLiteral("título"));
    parser.addOptions({config, demo, open, screenshot, headless, set, pick, command, output, title});
    parser.process(app);

    const QString configFile = parser.isSet(config) ? parser.value(config)
                               : parser.isSet(demo) ? demoConfig()
                                                    : HostSettings::defaultFile();
    HostSettings settings = HostSettings::load(configFile);
    settings.applySession();

    // A database that cannot be opened is told; the host keeps running without it.
    const bool databaseOk = settings.database.database.isEmpty() || Dispatch::guard([&] {
        if (parser.isSet(demo)) {
            ensureDemoReports(settings.reportFolder);
            ensureDemoDatabase(settings);
        }
        DBGeral::open(settings.database);
    });

    if (parser.isSet(headless)) {
        if (!databaseOk)
            return 1;
        PackageLoader packages(settings.packageFolder, nullptr);
        HeadlessRequest request{parser.value(open), parser.values(set), parser.values(pick),
                                parser.value(command), parser.value(output), parser.value(title)};
        return HeadlessRun::run(request, packages);
    }

    // A screenshot run has nobody to answer a message box: messages go to standard error.
    std::unique_ptr<ConsoleDialogs> console;
    if (parser.isSet(screenshot))
        console = std::make_unique<ConsoleDialogs>();
    MainWindow window(settings);
    window.show();
    if (parser.isSet(open))
        window.openScreen(parser.value(open));
    if (parser.isSet(screenshot))
        screenshotWhenReady(window, parser.value(screenshot));
    return app.exec();
}

} // namespace HostApp
