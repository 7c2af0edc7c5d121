#include "Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace {

// Notes Qt writes at every start on some platforms; they say nothing the user could act on.
const QLatin1String kPlatformNotes[] = {
    // The session did not set a runtime folder (ssh, cron, containers); Qt picks one itself.
    QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"),
    // The offscreen platform of headless runs and screenshots cannot size, raise or lower a window.
    QLatin1String("This plugin does not support "),
};

// Names of environment variables that hold secrets: their values are masked wherever they appear. A
// variable that names where a secret is (SUP_DB_PASSWORD_FILE, PASSWORD_ENV) holds none itself.
const QRegularExpression
    kSecretVariable(QStringLiteral("^(?!.*_(FILE|ENV|PATH|DIR)$).*(PASSWORD|PASSWD|SECRET|TOKEN|SENHA)"),
                    QRegularExpression::CaseInsensitiveOption);
// "password=..." and the like in a connection string or a driver's message.
const QRegularExpression kSecretAssignment(QStringLiteral("\\b(password|passwd|pwd|senha)(\\s*[=:]\\s*)\\S+"),
                                           QRegularExpression::CaseInsensitiveOption);
const QString kMask = QStringLiteral("***");

QMutex mutex;
QStringList secrets;
bool copyToStderr = false;
bool installed = false; // code that runs without the host's main (tests) writes no log file

const char* level(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return "aviso";
    case QtCriticalMsg:
        return "erro";
    case QtFatalMsg:
        return "fatal";
    default:
        return "mensagem";
    }
}

QString scrubLocked(QString text)
{
    for (const QString& secret : std::as_const(secrets))
        text.replace(secret, kMask);
    return text.replace(kSecretAssignment, QStringLiteral("\\1\\2") + kMask);
}

void rotate(const QString& path)
{
    QFile::remove(path + QStringLiteral(".%1").arg(Log::kKeep));
    for (int i = Log::kKeep - 1; i >= 1; --i)
        QFile::rename(path + QStringLiteral(".%1").arg(i), path + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
}

void append(const QByteArray& line)
{
    const QString path = Log::file();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).size() + line.size() > Log::kMaxBytes)
        rotate(path);
    QFile log(path);
    // The log names users and databases: it is the user's alone.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        log.write(line);
}

void appendLocked(QtMsgType type, const QString& text)
{
    append(QStringLiteral("%1 %2: %3\n")
               .arg(QDateTime::currentDateTime().toString(Qt::ISODate), QLatin1String(level(type)), text)
               .toUtf8());
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The database server's notices are kept in the file only: the message that follows says it.
    const bool notice = type == QtInfoMsg && qstrcmp(context.category, "sup.database.notice") == 0;
    if ((type == QtDebugMsg || type == QtInfoMsg) && !notice)
        return;
    for (const QLatin1String& note : kPlatformNotes)
        if (message.startsWith(note))
            return;
    QMutexLocker lock(&mutex);
    const QString text = scrubLocked(message);
    appendLocked(type, text);
    if (copyToStderr && !notice)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

namespace Log {

QString file()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/SupApp/suphost.log");
}

void hideSecret(const QString& secret)
{
    QMutexLocker lock(&mutex);
    if (!secret.isEmpty() && !secrets.contains(secret))
        secrets << secret;
}

QString scrub(const QString& text)
{
    QMutexLocker lock(&mutex);
    return scrubLocked(text);
}

void screenMessage(const QString& text)
{
    QMutexLocker lock(&mutex);
    if (installed)
        appendLocked(QtInfoMsg, scrubLocked(text));
}

void install(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0 || std::strncmp(argv[i], "--screenshot", 12) == 0)
            copyToStderr = true;
    // Shorter values would mask digits of every date; a password that short is no secret anyway.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (kSecretVariable.match(name).hasMatch() && env.value(name).size() >= 4)
            hideSecret(env.value(name));
    installed = true;
    qInstallMessageHandler(handle);
}

} // namespace Log
