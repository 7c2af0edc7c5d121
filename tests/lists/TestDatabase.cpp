/*
 * Builds a throwaway SQLite file by running the given statements on a short-lived connection, then
 * reopens that file through DBGeral for the code under test. NVLSTR is added last, on the reopened
 * connection, because SQLite keeps such functions per connection and not in the file.
 */
#include "TestDatabase.h"
#include "data/DBGeral.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>
#include <stdexcept>

namespace {
void nvlstr(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_value* chosen = sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0];
    sqlite3_result_value(context, chosen);
}

void registerNvlstr(const QString& connection)
{
    const QVariant handle = QSqlDatabase::database(connection).driver()->handle();
    // data() points at the stored sqlite3*, so one dereference gives the handle itself.
    auto* db = *static_cast<sqlite3* const*>(handle.data());
    sqlite3_create_function(db, "NVLSTR", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nvlstr, nullptr, nullptr);
}
} // namespace

TestDatabase::TestDatabase(const QStringList& statements) : m_path(m_dir.filePath(QStringLiteral("teste.db")))
{
    {
        // The inner scope destroys db and q before removeDatabase, which needs the connection to
        // be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("preparo"));
        db.setDatabaseName(m_path);
        if (!db.open())
            throw std::runtime_error("cannot create the test database");
        QSqlQuery q(db);
        for (const QString& s : statements)
            if (!q.exec(s))
                throw std::runtime_error((s + QStringLiteral(": ") + q.lastError().text()).toStdString());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("preparo"));
    DBGeral::ConnectionSettings settings;
    settings.driver = QStringLiteral("sqlite");
    settings.database = m_path;
    DBGeral::open(settings);
    registerNvlstr(DBGeral::connectionName());
}

TestDatabase::~TestDatabase()
{
    DBGeral::close();
}
