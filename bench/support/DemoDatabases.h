#pragma once
// The 1M demo databases the benchmarks read, one per backend, named by the environment:
// SUP_BENCH_DEMO_SQLITE (a file), SUP_BENCH_DEMO_PG (a database on the server of SUP_TEST_PG_*),
// SUP_BENCH_DEMO_FB (a file on the server of SUP_TEST_FB_*), read as the reader user.
#include "data/DBGeral.h"

namespace DemoDatabases {

inline const char* const kBackends[] = {"SQLite", "PostgreSQL", "Firebird"};

// False when no demo database is named for the backend (0 SQLite, 1 PostgreSQL, 2 Firebird).
inline bool settings(int backend, DBGeral::ConnectionSettings& settings)
{
    const char* const names[] = {"SUP_BENCH_DEMO_SQLITE", "SUP_BENCH_DEMO_PG", "SUP_BENCH_DEMO_FB"};
    settings.database = qEnvironmentVariable(names[backend]);
    if (settings.database.isEmpty())
        return false;
    if (backend == 0) {
        settings.driver = QStringLiteral("sqlite");
        return true;
    }
    const QByteArray p = backend == 1 ? "SUP_TEST_PG_" : "SUP_TEST_FB_";
    settings.driver = backend == 1 ? QStringLiteral("postgresql") : QStringLiteral("firebird");
    settings.host = qEnvironmentVariable(p + "HOST");
    settings.port = qEnvironmentVariable(p + "PORT").toInt();
    settings.user = qEnvironmentVariable(p + "USER");
    settings.passwordFile = qEnvironmentVariable(p + "PASSWORD_FILE");
    return true;
}

} // namespace DemoDatabases
