#include "TestDatabases.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <unistd.h>

namespace TestDatabases {

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString uniqueName(const QString& label)
{
    return QStringLiteral("t_%1_%2").arg(label.toLower()).arg(::getpid());
}

class AdminConnection
{
public:
    explicit AdminConnection(const Database& db)
    {
        static int counter = 0;
        m_name = QStringLiteral("test_admin_%1").arg(++counter);
        m_db = DemoData::openWritable(db.admin, m_name);
    }
    ~AdminConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};
} // namespace

const std::vector<Backend>& all()
{
    static const std::vector<Backend> list = {Backend::SQLite, Backend::Firebird, Backend::PostgreSQL};
    return list;
}

QString name(Backend backend)
{
    switch (backend) {
    case Backend::SQLite: return QStringLiteral("SQLite");
    case Backend::Firebird: return QStringLiteral("Firebird");
    case Backend::PostgreSQL: return QStringLiteral("PostgreSQL");
    }
    return {};
}

QString missing(Backend backend)
{
    const char* prefix = backend == Backend::Firebird ? "SUP_TEST_FB_" : "SUP_TEST_PG_";
    if (backend == Backend::SQLite)
        return {};
    for (const char* var : {"HOST", "PORT", "DB", "USER", "PASSWORD_FILE", "ADMIN_USER", "ADMIN_PASSWORD_FILE"})
        if (env((QByteArray(prefix) + var).constData()).isEmpty())
            return QStringLiteral("A variável %1%2 não está definida: o servidor %3 de teste não foi iniciado. Rode "
                                  "os testes por scripts/test, que inicia os servidores.")
                .arg(QLatin1String(prefix), QLatin1String(var), name(backend));
    return {};
}

Database create(Backend backend, const QString& label, int products)
{
    if (const QString why = missing(backend); !why.isEmpty())
        throw EUserError(why);
    Database db;
    DemoOptions options;
    options.products = products;
    if (backend == Backend::SQLite) {
        db.reader.driver = QStringLiteral("sqlite");
        db.reader.database = QDir(tempDir().path()).filePath(uniqueName(label) + QStringLiteral(".db"));
        db.admin = db.reader;
        options.readerUser.clear();
    } else {
        const QByteArray p = backend == Backend::Firebird ? "SUP_TEST_FB_" : "SUP_TEST_PG_";
        db.reader.driver = backend == Backend::Firebird ? QStringLiteral("firebird") : QStringLiteral("postgresql");
        db.reader.host = env(p + "HOST");
        db.reader.port = env(p + "PORT").toInt();
        db.reader.user = env(p + "USER");
        db.reader.passwordFile = env(p + "PASSWORD_FILE");
        db.reader.database = backend == Backend::Firebird
                                 ? QDir(env("SUP_TEST_FB_DIR")).filePath(uniqueName(label) + QStringLiteral(".fdb"))
                                 : uniqueName(label);
        db.admin = db.reader;
        db.admin.user = env(p + "ADMIN_USER");
        db.admin.passwordFile = env(p + "ADMIN_PASSWORD_FILE");
        options.readerUser = db.reader.user;
        options.adminUser = db.admin.user;
    }
    DemoData::create(db.admin, options);
    return db;
}

void write(const Database& db, const QStringList& statements)
{
    AdminConnection admin(db);
    for (const QString& s : statements)
        DemoData::exec(admin.db(), s);
}

QString scalar(const Database& db, const QString& sql)
{
    AdminConnection admin(db);
    QSqlQuery q(admin.db());
    if (!q.exec(sql) || !q.next())
        throw EUserError(QStringLiteral("Consulta de teste falhou: %1").arg(sql));
    return q.value(0).toString().trimmed();
}

} // namespace TestDatabases
