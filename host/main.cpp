// The host executable: everything it does lives in suphost_lib.
#include "Desktop.h"
#include "HostApp.h"
#include "Log.h"
#include "HostOptions.h"
#include "RunGuard.h"
#include "core/PooledThreads.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Before any thread exists: every thread inherits the blocked signals, the watchdog takes them.
    RunGuard::blockSignals();
    Log::install(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ParsedOptions parsed = HostCommandLine::parse(arguments);
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", parsed.error.toLocal8Bit().constData());
        return ExitStatus::WrongRequest;
    }
    const HostOptions& options = parsed.options;
    // Answered without a display and without Qt's platform.
    if (options.help || options.version) {
        const QString text = options.help ? HostCommandLine::helpText(QString::fromLocal8Bit(argv[0]))
                                          : HostCommandLine::versionText() + u'\n';
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return ExitStatus::Done;
    }
    RunGuard::start(options.timeoutSeconds);
    if (options.mode == HostOptions::Mode::Headless) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!HostApp::checkDisplay(argc, argv)) {
        return ExitStatus::WrongRequest;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        Desktop::setUp(app);
        status = HostApp::run(app, options);
    }
    PooledThreads::awaitEnd();
    return status;
}
