#include "DBGeral.h"
#include "services/Errors.h"

#include <QSettings>
#include <QSqlDatabase>

namespace DBGeral {

QString connectionName()
{
    return QStringLiteral("dtmDBGeral");
}

ConnectionSettings fromSettings(QSettings& settings)
{
    ConnectionSettings c;
    settings.beginGroup(QStringLiteral("database"));
    c.driver = settings.value(QStringLiteral("driver"), QStringLiteral("sqlite")).toString();
    c.database = settings.value(QStringLiteral("database")).toString();
    c.host = settings.value(QStringLiteral("host")).toString();
    c.port = settings.value(QStringLiteral("port"), 0).toInt();
    c.user = settings.value(QStringLiteral("user")).toString();
    c.passwordEnv = settings.value(QStringLiteral("password_env")).toString();
    c.passwordFile = settings.value(QStringLiteral("password_file")).toString();
    settings.endGroup();
    return c;
}

void open(const ConnectionSettings& settings, const QString& name)
{
    // TODO(data): Firebird, PostgreSQL, passwords, NVLSTR
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(settings.database);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        throw EUserError(QStringLiteral("Não foi possível abrir o banco de dados '%1'.").arg(settings.database));
}

void close(const QString& name)
{
    QSqlDatabase::removeDatabase(name);
}

bool isOpen(const QString& name)
{
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

} // namespace DBGeral
