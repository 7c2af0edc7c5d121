/*
 * Creates the databases the data tests run on and gives them a writable way in. Settings come in
 * pairs: the admin's fill and change a database, the reader's are handed to the code under test,
 * and both point at the same database. SQLite needs only a file in a temporary folder, while
 * Firebird and PostgreSQL take their settings from TestServers. Each write or scalar call opens an
 * admin connection of its own and drops it before returning.
 */
#include "TestDatabases.h"
#include "TestServers.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <unistd.h>

namespace TestDatabases {

namespace {
// Everything but Firebird maps to PostgreSQL, SQLite included, so callers must deal with SQLite
// first, as missing and create do.
TestServers::Server serverOf(Backend backend)
{
    return backend == Backend::Firebird ? TestServers::Server::Firebird : TestServers::Server::PostgreSQL;
}

QTemporaryDir& tempDir()
{
    // Made on first use and removed with its SQLite files when the process ends.
    static QTemporaryDir dir;
    return dir;
}

QString uniqueName(const QString& label)
{
    // In process 4711 the label "Central" gives t_central_4711. The same label used twice in one
    // process gives the same name.
    return QStringLiteral("t_%1_%2").arg(label.toLower()).arg(::getpid());
}

class AdminConnection
{
public:
    explicit AdminConnection(const Database& db)
    {
        // Qt keeps connections by name, and opening a second one under a name in use would replace
        // the first, so each gets a new number.
        static int counter = 0;
        m_name = QStringLiteral("test_admin_%1").arg(++counter);
        m_db = DemoData::openWritable(db.admin, m_name);
    }
    ~AdminConnection()
    {
        m_db.close();
        // The handle is emptied before the name is removed, since Qt warns about a connection
        // still in use while a QSqlDatabase refers to it.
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
    return backend == Backend::SQLite ? QString() : TestServers::missing(serverOf(backend));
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
        // SQLite has no accounts: both settings are the same, and the reader's name is cleared
        // because there is nobody to grant rights to.
        db.admin = db.reader;
        options.readerUser.clear();
    } else {
        db.reader = TestServers::settings(serverOf(backend), TestServers::Role::Reader);
        db.reader.database = backend == Backend::Firebird
                                 ? QDir(TestServers::firebirdFolder()).filePath(uniqueName(label) + QStringLiteral(".fdb"))
                                 : uniqueName(label);
        db.admin = TestServers::settings(serverOf(backend), TestServers::Role::Admin);
        db.admin.database = db.reader.database;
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
    // A query that returns no row is an error too, not an empty value.
    if (!q.exec(sql) || !q.next())
        throw EUserError(QStringLiteral("Consulta de teste falhou: %1").arg(sql));
    return q.value(0).toString().trimmed();
}

} // namespace TestDatabases
