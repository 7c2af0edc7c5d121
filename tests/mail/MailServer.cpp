/*
 * Gives the mail tests their view of the SMTP server through environment variables and one shared
 * folder, without speaking SMTP itself. Ports, login and certificate are read from the environment
 * at each call, and iniFor turns them into the settings a batch runs with. Accepted messages are
 * JSON files in the folder of SUP_TEST_SMTP_MAIL, where files named hold- and release- plus a
 * recipient address pause a message and let it go on. A test calls missing first, because the
 * other functions do not check for an unset variable.
 */
#include "MailServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}
} // namespace

namespace MailServer {

QString missing()
{
    // Stops at the first variable that is unset or empty, so the text names one even when several
    // are missing.
    for (const char* var : {"SUP_TEST_SMTP_PORT", "SUP_TEST_SMTP_STARTTLS_PORT", "SUP_TEST_SMTP_TLS_PORT",
                            "SUP_TEST_SMTP_CA", "SUP_TEST_SMTP_USER", "SUP_TEST_SMTP_PASSWORD_FILE",
                            "SUP_TEST_SMTP_MAIL"})
        if (env(var).isEmpty())
            return QStringLiteral("A variável %1 não está definida: o servidor SMTP de teste não foi iniciado. Rode "
                                  "os testes por scripts/test, que inicia os servidores.")
                .arg(QLatin1String(var));
    return {};
}

int port(Listener listener)
{
    switch (listener) {
    case Listener::Plain: return env("SUP_TEST_SMTP_PORT").toInt();
    case Listener::StartTls: return env("SUP_TEST_SMTP_STARTTLS_PORT").toInt();
    case Listener::Tls: return env("SUP_TEST_SMTP_TLS_PORT").toInt();
    }
    return 0;
}

QString caFile()
{
    return env("SUP_TEST_SMTP_CA");
}

QString user()
{
    return env("SUP_TEST_SMTP_USER");
}

QString passwordFile()
{
    return env("SUP_TEST_SMTP_PASSWORD_FILE");
}

QString address(const QString& fault)
{
    // The fault stays in front and 16 hex digits of a new UUID follow, so tests sharing the
    // server's folder do not see each other's messages.
    return fault + QStringLiteral("x") + QUuid::createUuid().toString(QUuid::Id128).left(16) +
           QStringLiteral("@fornecedor.com.br");
}

std::vector<QJsonObject> received(const QString& address)
{
    std::vector<QJsonObject> out;
    const QDir folder(env("SUP_TEST_SMTP_MAIL"));
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // A file that is not complete JSON yet gives an empty object, which matches no address; a
        // caller that polls finds it later.
        const QJsonObject message = QJsonDocument::fromJson(f.readAll()).object();
        if (message.value(QStringLiteral("rcpt_tos")).toArray().contains(QJsonValue(address)))
            out.push_back(message);
    }
    return out;
}

bool waitHeld(const QString& address, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (QFileInfo::exists(QDir(env("SUP_TEST_SMTP_MAIL")).filePath(QStringLiteral("hold-") + address)))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void release(const QString& address)
{
    QFile f(QDir(env("SUP_TEST_SMTP_MAIL")).filePath(QStringLiteral("release-") + address));
    f.open(QIODevice::WriteOnly);
}

int deadPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back; the socket closes
    // without ever listening.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    p.waitForFinished(60000);
    // A failed qpdf gives -1, which no expected page count equals.
    return p.exitCode() == 0 ? QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt() : -1;
}

QString iniFor(Listener listener, const QString& logFolder, const QStringList& extra)
{
    // A pace of 6000 a minute is 10 ms between messages, and retries do not wait, which keeps the
    // tests quick.
    QStringList lines{QStringLiteral("server=127.0.0.1"), QStringLiteral("port=%1").arg(port(listener)),
                      QStringLiteral("from=Compras Lumeris <compras@empresa.com.br>"),
                      QStringLiteral("pace=6000"), QStringLiteral("retry_seconds=0"),
                      QStringLiteral("timeout=10"), QStringLiteral("log_folder=%1").arg(logFolder)};
    if (listener == Listener::Plain) {
        lines << QStringLiteral("security=none");
    } else {
        lines << (listener == Listener::Tls ? QStringLiteral("security=tls") : QStringLiteral("security=starttls"))
              << QStringLiteral("ca_file=%1").arg(caFile()) << QStringLiteral("user=%1").arg(user())
              << QStringLiteral("password_file=%1").arg(passwordFile());
    }
    // A line of extra replaces the line of its key.
    for (const QString& line : extra) {
        // The key keeps its '=', so "port=" cannot match a longer key that starts with the same
        // letters.
        const QString key = line.section(u'=', 0, 0) + u'=';
        lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(key); }),
                    lines.end());
        // A line with nothing after '=' only removes its key: "ca_file=" leaves the INI without a
        // CA.
        if (!line.endsWith(u'='))
            lines << line;
    }
    return QStringLiteral("[mail]\n") + lines.join(u'\n') + u'\n';
}

} // namespace MailServer
