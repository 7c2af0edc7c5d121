#pragma once
#include "data/DBGeral.h"

#include <QString>

// The throw-away servers scripts/test starts (scripts/servers.sh), as its SUP_TEST_* variables name them.
namespace TestServers {

enum class Server { Firebird, PostgreSQL };
enum class Role { Reader, Admin }; // the application's read-only user, the fixture's writing one

QString name(Server server);
// Why the server cannot be used here (one of its variables is missing), or empty.
QString missing(Server server);
// A connection to the server as the role, on its test database (SUP_TEST_*_DB).
DBGeral::ConnectionSettings settings(Server server, Role role = Role::Reader);
// The folder the Firebird server keeps its databases in.
QString firebirdFolder();

} // namespace TestServers
