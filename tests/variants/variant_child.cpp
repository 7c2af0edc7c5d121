// One save or rename of a filter variant, as one of several processes, or under a file-size limit:
//   variant_child FOLDER save|replace|rename NAME MARKER GO_FILE [MAX_FILE_BYTES]
// waits until GO_FILE exists (so that every process starts at once), then saves NAME (new, or
// replacing) with a state holding MARKER and some padding, or renames NAME to MARKER. With
// MAX_FILE_BYTES no file it writes may grow past that (RLIMIT_FSIZE: a full disk). Exit 0, or 1 with
// the message on standard error.
#include "core/Errors.h"
#include "core/FilterVariants.h"
#include "core/PooledThreads.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {
int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 && args.size() != 7)
        return 2;
    if (args.size() == 7) {
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG, as on a full disk
        const rlim_t limit = args[6].toULongLong();
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0)
            return 2;
    }
    while (!QFileInfo::exists(args[5]))
        QThread::usleep(100);
    try {
        FilterVariants::Store store(QStringLiteral("SUP00300"), args[1], QString());
        if (args[2] == QLatin1String("rename")) {
            store.rename(args[3], args[4]);
        } else {
            const QJsonObject state{{QStringLiteral("marker"), args[4]},
                                    {QStringLiteral("padding"), QString(20000, u'x')}};
            store.save(args[3], state, args[2] == QLatin1String("replace"));
        }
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
