/*
 * Finds the host's INI file, reads it into a HostSettings value and hands the session part of it
 * to the framework. The path functions work from the executable's folder, so an unpacked
 * installation finds its own packages, reports and system settings. load turns relative paths into
 * absolute ones and registers passwords with the log before they are used. applySession then
 * copies the loaded values into framework-wide state, and saveBranch writes the branch alone back
 * to an INI file.
 */
#include "HostSettings.h"
#include "core/FilterVariants.h"
#include "Log.h"
#include "ui/reports/DeliveryActions.h"
#include "ui/reports/ReportActions.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/Lumeris.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
// Relative paths in the file are relative to the file's folder.
QString resolve(const QSettings& ini, const QString& key, const QString& fallback)
{
    const QString value = ini.value(key).toString();
    if (value.isEmpty())
        return fallback;
    // With the file at /home/u/cfg/suphost.ini, the value "pkg" becomes /home/u/cfg/pkg, whatever
    // the current directory is.
    return QFileInfo(value).isAbsolute() ? value
                                         : QFileInfo(ini.fileName()).absoluteDir().absoluteFilePath(value);
}

// The first of the folders, relative to the executable's, that exists: the build tree's layout
// (bin/, packages/, reports/) or the installed one (bin/, lib/suphost/packages/, share/suphost/reports/),
// wherever the installation was unpacked.
QString besideExecutable(std::initializer_list<const char*> candidates)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const char* candidate : candidates)
        if (QFileInfo(bin.filePath(QString::fromUtf8(candidate))).isDir())
            return QDir::cleanPath(bin.filePath(QString::fromUtf8(candidate)));
    // With no folder found the first candidate is returned all the same, so the caller gets a path
    // it can name in a message, not an empty one.
    return QDir::cleanPath(bin.filePath(QString::fromUtf8(*candidates.begin())));
}
} // namespace

QString HostSettings::userFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/suphost.ini");
}

QString HostSettings::systemPlace()
{
    const QString found = systemFile();
    if (!found.isEmpty())
        return found;
    QDir prefix(QCoreApplication::applicationDirPath());
    prefix.cdUp();
    // An executable in /usr/bin has the prefix /usr and gives /etc/suphost/suphost.ini; one in
    // /opt/app/bin gives /opt/app/etc/suphost/suphost.ini.
    return prefix.absolutePath() == QLatin1String("/usr")
               ? QStringLiteral("/etc/suphost/suphost.ini")
               : QDir::cleanPath(prefix.filePath(QStringLiteral("etc/suphost/suphost.ini")));
}

QString HostSettings::systemFile()
{
    // <prefix>/etc for an installation in /opt or /usr/local, /etc for one in /usr.
    const QDir bin(QCoreApplication::applicationDirPath());
    // The order matters: the installation's own etc wins over the one beside its prefix. From
    // /usr/bin the second candidate is /etc. The result is cleaned of "..", because saveBranch
    // compares it with file as plain text.
    for (const char* etc : {"../etc/suphost/suphost.ini", "../../etc/suphost/suphost.ini"})
        if (QFileInfo::exists(bin.filePath(QString::fromUtf8(etc))))
            return QDir::cleanPath(bin.filePath(QString::fromUtf8(etc)));
    return {};
}

QString HostSettings::defaultFile()
{
    const QString user = userFile();
    const QString system = systemFile();
    // When neither file exists the user's path is returned, and load then yields the defaults.
    return QFileInfo::exists(user) || system.isEmpty() ? user : system;
}

QString HostSettings::shippedReportFolder()
{
    return besideExecutable({"../reports", "../share/suphost/reports"});
}

HostSettings HostSettings::load(const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    // QSettings reports no error for a missing file, so this stops only on one that exists but
    // cannot be read or parsed.
    if (ini.status() != QSettings::NoError)
        throw EUserError(QStringLiteral("Não foi possível ler o arquivo de configuração '%1'.").arg(file));
    HostSettings s;
    s.file = file;
    s.packageFolder = resolve(ini, QStringLiteral("packages/folder"),
                              besideExecutable({"../packages", "../lib/suphost/packages"}));
    s.reportFolder = resolve(ini, QStringLiteral("reports/folder"), shippedReportFolder());
    s.sharedVariantFolder = resolve(ini, QStringLiteral("variants/shared_folder"), QString());
    s.sharedVariantGroup = ini.value(QStringLiteral("variants/shared_group")).toString().trimmed();
    s.branch = ini.value(QStringLiteral("session/branch")).toString();
    s.productPicture =
        ini.value(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999")).toString();
    s.locale = QLocale(ini.value(QStringLiteral("session/locale"), QStringLiteral("pt_BR")).toString());
    s.database = DBGeral::fromSettings(ini);
    const QDir folder = QFileInfo(file).absoluteDir();
    // Only a database without a host is taken as a file. With a host set, the name belongs to the
    // server and must stay as written.
    if (!s.database.database.isEmpty() && s.database.host.isEmpty() &&
        !QFileInfo(s.database.database).isAbsolute())
        s.database.database = folder.absoluteFilePath(s.database.database);
    if (!s.database.passwordFile.isEmpty() && !QFileInfo(s.database.passwordFile).isAbsolute())
        s.database.passwordFile = folder.absoluteFilePath(s.database.passwordFile);
    // A driver's message might repeat the password: the log masks it. A missing one is told on opening.
    try {
        // Runs after the password file's path is made absolute.
        Log::hideSecret(DBGeral::password(s.database));
    } catch (const EUserError&) {
    }
    // Mail trouble must not stop the start: its text is kept in mailProblem and travels with the
    // settings to DeliveryActions.
    try {
        s.mail = MailSettings::fromSettings(ini);
        Log::hideSecret(s.mail.password());
    } catch (const EUserError& e) {
        s.mailProblem = e.text();
    }
    return s;
}

void HostSettings::saveBranch() const
{
    // The system's file is read-only for users: a change starts the user's own copy of it.
    const QString user = userFile();
    // The copy is made only while the system's file is in use and the user has none, so an
    // existing user file is never overwritten.
    if (file == systemFile() && file != user && !QFileInfo::exists(user)) {
        // QFile::copy does not create missing folders.
        QDir().mkpath(QFileInfo(user).absolutePath());
        QFile::copy(file, user);
        // The copy takes over the permissions of its source; without this a read-only system file
        // would give a copy the branch cannot be written to.
        QFile::setPermissions(user, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // file still names the system's file after the copy, so later saves are sent to the user's
    // file here too. QSettings keeps the other keys and writes when ini is destroyed.
    QSettings ini(file == systemFile() ? user : file, QSettings::IniFormat);
    ini.setValue(QStringLiteral("session/branch"), branch);
}

// Call it after load and before screens open: it sets values shared by the whole process, not by
// one window.
void HostSettings::applySession() const
{
    Lumeris::setFilial(branch);
    Lumeris::setPicture(Lumeris::ptProduto, productPicture);
    DateTime::setLocale(locale);
    // Numbers in every widget follow the user's locale too ("10,0 mm" for pt_BR).
    QLocale::setDefault(locale);
    ReportActions::setDirectory(reportFolder);
    DeliveryActions::setMailSettings(mail, file, mailProblem);
    FilterVariants::setRoots(FilterVariants::personalFolder(), sharedVariantFolder, sharedVariantGroup);
}
