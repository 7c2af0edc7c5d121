/*
 * Creates a SQLite file in a temporary folder, fills it with two branches over a short-lived setup
 * connection, then opens the same file through DBGeral as the connection the window uses. NVLSTR
 * is added to that last connection if a probe query cannot call it. A step that fails a check here
 * throws std::runtime_error, and the destructor closes the connection before the folder goes.
 */
#include "TestDatabase.h"
#include "data/DBGeral.h"
#include "ui/reports/ReportActions.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>
#include <stdexcept>

namespace {

void check(bool ok, const QSqlQuery& q)
{
    if (!ok)
        throw std::runtime_error("test database: " + q.lastError().text().toStdString());
}

void nvlstr(sqlite3_context* context, int, sqlite3_value** args)
{
    sqlite3_result_value(context, sqlite3_value_type(args[0]) == SQLITE_NULL ? args[1] : args[0]);
}

// NVLSTR comes with the connection once the host registers it; until then the test gives it.
void ensureNvlstr(QSqlDatabase db)
{
    if (QSqlQuery(db).exec(QStringLiteral("SELECT NVLSTR(NULL, 'x')")))
        return;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw std::runtime_error("test database: no SQLite handle");
    // The variant holds the sqlite3* itself, so constData() points at that pointer and one more
    // dereference gives the handle.
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (sqlite3_create_function(sqlite, "NVLSTR", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nvlstr,
                                nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error("test database: NVLSTR not registered");
}

} // namespace

TestDatabase::TestDatabase()
{
    // The window lists its report's definitions when it is created: the shipped ones.
    ReportActions::setDirectory(QStringLiteral(SUP_SOURCE_DIR "/reports"));
    if (!m_dir.isValid())
        throw std::runtime_error("test database: no temporary folder");
    m_file = m_dir.filePath(QStringLiteral("window.sqlite"));
    const QString setup = QStringLiteral("window-setup");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), setup);
        db.setDatabaseName(m_file);
        if (!db.open())
            throw std::runtime_error("test database: cannot create " + m_file.toStdString());
        QSqlQuery q(db);
        check(q.exec(QStringLiteral(
                  "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30), "
                  "CDFILCENTCMP VARCHAR(4))")),
              q);
        check(q.exec(QStringLiteral("INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo', NULL), "
                                    "('0002', 'Filial Campinas', '0001')")),
              q);
    }
    // db and q have left their scope by now; Qt warns about removing a connection that is still
    // referred to, and queries on it stop working.
    QSqlDatabase::removeDatabase(setup);

    DBGeral::ConnectionSettings settings;
    settings.driver = QStringLiteral("sqlite");
    settings.database = m_file;
    DBGeral::open(settings);
    // SQLite keeps functions per connection, so one registered on the setup connection would be
    // unknown here.
    ensureNvlstr(QSqlDatabase::database(DBGeral::connectionName()));
}

TestDatabase::~TestDatabase()
{
    DBGeral::close();
}
