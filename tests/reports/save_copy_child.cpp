// One "save as" of a copy, as one of several processes racing for the same title:
//   save_copy_child FOLDER TITLE GO_FILE
// waits until GO_FILE exists (so that every process starts the save at once), then saves the
// folder's SUP003.xml as a copy under TITLE, as the window's "Salvar como" does. Exit 0 with the new
// file's path on standard output, or 1 with the refusal on standard error.
#include "core/PooledThreads.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace {
int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString folder = args[1];
    while (!QFileInfo::exists(args[3]))
        QThread::usleep(200);
    try {
        Report::Definition d = Report::load(QDir(folder).filePath(QStringLiteral("SUP003.xml")));
        d.title = args[2];
        std::fputs(qPrintable(Report::Store(folder).saveCopy(QStringLiteral("SUP003"), d)), stdout);
        return 0;
    } catch (const EUserError& e) {
        std::fputs(e.text().toUtf8().constData(), stderr);
        return 1;
    }
}
} // namespace

int main(int argc, char** argv)
{
    const int status = run(argc, argv);
    PooledThreads::awaitEnd(); // the application is gone: its threads have ended before the process does
    return status;
}
