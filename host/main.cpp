// The host executable: everything it does lives in suphost_lib.
#include "HostApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (!HostApp::checkDisplay(argc, argv))
        return 2;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--headless") == 0) {
            HostApp::quietPlatformNotes();
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    QApplication app(argc, argv);
    return HostApp::run(app);
}
