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
    QString driver = QStringLiteral("sqlite");       // "sqlite", "firebird" or "postgresql"
    QString database;     // a file (SQLite, embedded Firebird), a path on the server, a database name
    QString host;         // empty: embedded / local socket
    int port = 0;
    QString user;
    QString passwordEnv;  // name of an environment variable holding the password
    QString passwordFile; // a file readable by its owner only holding the password
    int connectTimeout = 5; // seconds a server may take to answer the connection (PostgreSQL, Firebird)
};
constexpr int kMaxConnectTimeout = 3600;

// Reads the [database] group of the host's settings. A password written there in the clear is
// refused (EUserError): it belongs in an environment variable or an owner-only file; so is a
// connect_timeout that is not a whole number of seconds from 1 to kMaxConnectTimeout.
FRAMEWORK_EXPORT ConnectionSettings fromSettings(QSettings& settings);
// Opens (or reopens) the host's connection read-only; throws with a clear message that names the
// database (never the password): EDatabaseError when the database could not be opened (the server
// unreachable, silent, out of connections, gone while the user's rights were checked, a wrong
// password), EUserError when it refused the connection (a user that may write, bad settings).
FRAMEWORK_EXPORT void open(const ConnectionSettings& settings, const QString& name = connectionName());
FRAMEWORK_EXPORT void close(const QString& name = connectionName());
// Opens `name` with the settings of the open connection `source` (read-only, checked as open() checks),
// for use in the calling thread only; close it (DBGeral::close) in that same thread.
FRAMEWORK_EXPORT void openCopy(const QString& source, const QString& name);
FRAMEWORK_EXPORT bool isOpen(const QString& name = connectionName());
// SQLite: the open connection reads its file through a memory map (PRAGMA mmap_size), so that
// connections reading much at the same time share the system's cache of the file instead of each
// copying it page by page into a small cache of its own. Other drivers: nothing.
FRAMEWORK_EXPORT void mapReads(const QString& name);

// How messages name a database: driver, database and server, never the password.
FRAMEWORK_EXPORT QString describe(const ConnectionSettings& settings);
// The description of an open connection (its settings' when DBGeral opened it).
FRAMEWORK_EXPORT QString description(const QString& name = connectionName());

// The password the settings point to (environment variable or owner-only file); empty when they
// name none. Throws EUserError when the variable is unset or the file is missing or readable by others.
FRAMEWORK_EXPORT QString password(const ConnectionSettings& settings);

// The Qt driver name of a settings driver ("sqlite" -> "QSQLITE", ...); throws EUserError for others.
FRAMEWORK_EXPORT QString qtDriver(const QString& driver);
// Registers NVLSTR and STRPOS on an open SQLite connection (the other backends get them from the
// schema scripts or have them natively).
FRAMEWORK_EXPORT void registerSqliteFunctions(const QString& name);
} // namespace DBGeral
