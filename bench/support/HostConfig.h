#pragma once
// The host's configuration for a benchmark's headless runs of SUP003: the packages of the build, a report
// folder holding the definition, the database and the session (branch 0002, the demo's product picture).
// The including target defines SUP_PACKAGE_DIR.
#include "data/DBGeral.h"

#include <QDir>
#include <QFile>
#include <QSettings>

inline QString writeHostConfig(const QString& dir, const DBGeral::ConnectionSettings& db, const QString& definition)
{
    const QString config = QDir(dir).filePath(QStringLiteral("suphost.ini"));
    const QString reports = QDir(dir).filePath(QStringLiteral("relatorios"));
    QDir().mkpath(reports);
    QFile::remove(reports + QStringLiteral("/SUP003.xml"));
    QFile::copy(definition, reports + QStringLiteral("/SUP003.xml"));
    QFile::remove(config);
    QSettings ini(config, QSettings::IniFormat);
    ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
    ini.setValue(QStringLiteral("reports/folder"), reports);
    ini.setValue(QStringLiteral("database/driver"), db.driver);
    ini.setValue(QStringLiteral("database/database"), db.database);
    if (!db.host.isEmpty()) {
        ini.setValue(QStringLiteral("database/host"), db.host);
        ini.setValue(QStringLiteral("database/port"), db.port);
        ini.setValue(QStringLiteral("database/user"), db.user);
        ini.setValue(QStringLiteral("database/password_file"), db.passwordFile);
    }
    ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0002"));
    ini.setValue(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999"));
    ini.setValue(QStringLiteral("session/locale"), QStringLiteral("pt_BR"));
    return config;
}
