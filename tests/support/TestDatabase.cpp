/*
 * Writes a list of statements into a SQLite file in a temporary folder, then has DBGeral open that
 * file. The writing uses a Qt connection of its own, closed and removed before DBGeral::open gets
 * the path. schema() cuts the schema file into single statements, because the SQLite driver runs
 * one per exec, and branches() adds two rows to them. A failing statement or commit throws, so no
 * test starts on a half-filled database.
 */
#include "TestDatabase.h"
#include "data/DBGeral.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

// m_path can use m_dir here because the class declares m_dir first, and members are initialised in
// that order.
TestDatabase::TestDatabase(const QStringList& statements) : m_path(m_dir.filePath(QStringLiteral("teste.db")))
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("preparo"));
        db.setDatabaseName(m_path);
        if (!db.open())
            throw std::runtime_error("cannot create the test database");
        QSqlQuery q(db);
        // A test's file needs no durability: one transaction and no syncs, or every statement waits on
        // the disk (seconds per test on a loaded machine).
        q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db.transaction();
        for (const QString& s : statements)
            if (!q.exec(s))
                throw std::runtime_error((s + QStringLiteral(": ") + q.lastError().text()).toStdString());
        if (!db.commit())
            throw std::runtime_error((QStringLiteral("cannot commit the test database: ") + db.lastError().text()).toStdString());
        db.close();
    }
    // db and q ended with the block above; Qt warns when a connection is removed while objects
    // still use it.
    QSqlDatabase::removeDatabase(QStringLiteral("preparo"));
    DBGeral::ConnectionSettings settings;
    settings.driver = QStringLiteral("sqlite");
    settings.database = m_path;
    DBGeral::open(settings);
}

TestDatabase::TestDatabase() : TestDatabase(branches()) {}

QStringList TestDatabase::branches()
{
    return schema() + QStringList{
                          QStringLiteral("INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo', NULL)"),
                          QStringLiteral("INSERT INTO FILIAL VALUES ('0002', 'Filial Campinas', '0001')"),
                      };
}

TestDatabase::~TestDatabase()
{
    DBGeral::close();
}

QStringList TestDatabase::schema()
{
    QFile file(QStringLiteral(SUP_SOURCE_DIR "/db/sqlite/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read db/sqlite/schema.sql");
    QStringList statements;
    QString trigger; // a trigger's body holds statements of its own, up to its END
    for (const QString& part : QString::fromUtf8(file.readAll()).split(u';')) {
        QStringList lines;
        for (const QString& line : part.split(u'\n'))
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                lines << line;
        QString statement = lines.join(u'\n');
        // "CREATE TRIGGER t ... BEGIN DELETE FROM x; END;" arrives as two parts. The first does
        // not end in END, so it is kept with its semicolon restored; the second completes it, and
        // chopped(1) drops the final semicolon.
        if (!trigger.isEmpty() || statement.trimmed().startsWith(QStringLiteral("CREATE TRIGGER"))) {
            trigger += statement + u';';
            if (!statement.trimmed().endsWith(QStringLiteral("END")))
                continue;
            statement = trigger.chopped(1);
            trigger.clear();
        }
        if (!statement.trimmed().isEmpty())
            statements << statement;
    }
    return statements;
}
