// The host executable: everything it does lives in suphost_lib.
#include "Desktop.h"
#include "HostApp.h"
#include "Log.h"

#include <QApplication>

int main(int argc, char** argv)
{
    Log::install(argc, argv);
    if (!HostApp::checkDisplay(argc, argv))
        return 2;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--headless") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Desktop::setUp(app);
    return HostApp::run(app);
}
