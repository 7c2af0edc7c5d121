#include "HostSettings.h"
#include "ui/reports/ReportActions.h"
#include "core/DateTime.h"
#include "core/Lumeris.h"

#include <QCoreApplication>
#include <QDir>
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
    return QFileInfo(value).isAbsolute() ? value
                                         : QFileInfo(ini.fileName()).absoluteDir().absoluteFilePath(value);
}

QString besideExecutable(const QString& folder)
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + folder).absolutePath();
}
} // namespace

QString HostSettings::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/suphost.ini");
}

HostSettings HostSettings::load(const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    HostSettings s;
    s.file = file;
    s.packageFolder = resolve(ini, QStringLiteral("packages/folder"), besideExecutable(QStringLiteral("packages")));
    s.reportFolder = resolve(ini, QStringLiteral("reports/folder"), besideExecutable(QStringLiteral("reports")));
    s.branch = ini.value(QStringLiteral("session/branch")).toString();
    s.productPicture = ini.value(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999")).toString();
    s.locale = QLocale(ini.value(QStringLiteral("session/locale"), QStringLiteral("pt_BR")).toString());
    s.database = DBGeral::fromSettings(ini);
    if (!s.database.database.isEmpty() && s.database.host.isEmpty() &&
        !QFileInfo(s.database.database).isAbsolute())
        s.database.database = QFileInfo(file).absoluteDir().absoluteFilePath(s.database.database);
    return s;
}

void HostSettings::saveBranch() const
{
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(QStringLiteral("session/branch"), branch);
}

void HostSettings::applySession() const
{
    Lumeris::setFilial(branch);
    Lumeris::setPicture(Lumeris::ptProduto, productPicture);
    DateTime::setLocale(locale);
    // Numbers in every widget follow the user's locale too ("10,0 mm" for pt_BR).
    QLocale::setDefault(locale);
    ReportActions::setDirectory(reportFolder);
}
