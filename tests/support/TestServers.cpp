/*
 * Turns environment variables into connection settings for the Firebird and PostgreSQL test
 * servers. Lookups go through variable(), which joins the server's prefix to a short name:
 * Firebird and PORT read SUP_TEST_FB_PORT. settings() checks nothing itself and turns an unset
 * port into 0, so missing() must have come back empty first.
 */
#include "TestServers.h"

namespace TestServers {

namespace {

QByteArray prefix(Server server)
{
    return server == Server::Firebird ? "SUP_TEST_FB_" : "SUP_TEST_PG_";
}

QString variable(Server server, const char* name)
{
    return qEnvironmentVariable((prefix(server) + name).constData());
}

} // namespace

QString name(Server server)
{
    return server == Server::Firebird ? QStringLiteral("Firebird") : QStringLiteral("PostgreSQL");
}

QString missing(Server server)
{
    // Stops at the first variable that is unset or empty, so the message names one even when
    // several are absent.
    for (const char* var : {"HOST", "PORT", "DB", "USER", "PASSWORD_FILE", "ADMIN_USER", "ADMIN_PASSWORD_FILE"})
        if (variable(server, var).isEmpty())
            return QStringLiteral("A variável %1%2 não está definida: o servidor %3 de teste não foi iniciado. Rode "
                                  "os testes por scripts/test, que inicia os servidores.")
                .arg(QString::fromLatin1(prefix(server)), QLatin1String(var), name(server));
    return {};
}

DBGeral::ConnectionSettings settings(Server server, Role role)
{
    const bool admin = role == Role::Admin;
    DBGeral::ConnectionSettings s;
    s.driver = server == Server::Firebird ? QStringLiteral("firebird") : QStringLiteral("postgresql");
    s.host = variable(server, "HOST");
    s.port = variable(server, "PORT").toInt();
    s.database = variable(server, "DB");
    s.user = variable(server, admin ? "ADMIN_USER" : "USER");
    s.passwordFile = variable(server, admin ? "ADMIN_PASSWORD_FILE" : "PASSWORD_FILE");
    return s;
}

QString firebirdFolder()
{
    return variable(Server::Firebird, "DIR");
}

} // namespace TestServers
