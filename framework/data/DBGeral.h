#pragma once
#include "FrameworkExport.h"

#include <QString>

class QSettings;

// The host's connection set: one read-only connection, opened from the host's settings.
namespace DBGeral {
// The name of the host's QSqlDatabase connection, which queries use by default.
FRAMEWORK_EXPORT QString connectionName();

struct ConnectionSettings
{
    QString driver;       // "sqlite", "firebird" or "postgresql"
    QString database;     // a file (SQLite, embedded Firebird), a path on the server, a database name
    QString host;         // empty: embedded / local socket
    int port = 0;
    QString user;
    QString passwordEnv;  // name of an environment variable holding the password
    QString passwordFile; // a file readable by its owner only holding the password
};

// Reads the [database] group of the host's settings.
FRAMEWORK_EXPORT ConnectionSettings fromSettings(QSettings& settings);
// Opens (or reopens) the host's connection read-only; throws EUserError with a clear message that
// names the database (never the password).
FRAMEWORK_EXPORT void open(const ConnectionSettings& settings, const QString& name = connectionName());
FRAMEWORK_EXPORT void close(const QString& name = connectionName());
FRAMEWORK_EXPORT bool isOpen(const QString& name = connectionName());
} // namespace DBGeral
