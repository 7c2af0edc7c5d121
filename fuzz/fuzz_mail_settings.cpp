// The [mail] section of the settings file from any bytes: refused with a message, or settings that a
// send can use as they are (a port, a server that is a name or an address, no login in the clear).
#include "core/Errors.h"
#include "reports/MailSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static int serial = 0;
    // A file of its own per input: QSettings keeps what it read of a path.
    const QString path = dir.filePath(QStringLiteral("suphost-%1.ini").arg(++serial));
    {
        QFile f(path);
        require(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    {
        QSettings ini(path, QSettings::IniFormat);
        try {
            const MailSettings m = MailSettings::fromSettings(ini);
            require(m.effectivePort() >= 1 && m.effectivePort() <= 65535);
            require(m.pace >= 1 && m.retries >= 0 && m.retrySeconds >= 0 && m.timeoutSeconds >= 1);
            require(m.security != MailSettings::Security::None || m.user.isEmpty());
            require(QDir::isAbsolutePath(m.logFolder));
            require(m.caFile.isEmpty() || QDir::isAbsolutePath(m.caFile));
            require(m.passwordFile.isEmpty() || QDir::isAbsolutePath(m.passwordFile));
            if (m.configured()) {
                const QUrl url(m.url(), QUrl::StrictMode);
                require(url.isValid() && url.port() == m.effectivePort());
                // The URL reaches the server named: a name as it is, an IPv6 address in one of its spellings.
                require(m.server.contains(u':') ? !url.host().isEmpty()
                                                : url.host().compare(m.server, Qt::CaseInsensitive) == 0);
            }
        } catch (const EUserError& e) {
            require(!e.sentence().isEmpty());
        }
    }
    QFile::remove(path);
    return 0;
}
