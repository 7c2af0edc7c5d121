#include "ReadOnlySql.h"
#include "SqlText.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <mutex>

namespace ReadOnlySql {

namespace {

// Per connection, the transaction now open (0: none). Connections of worker threads share the map.
std::mutex& currentMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, quint64>& current()
{
    static QHash<QString, quint64> map;
    return map;
}

quint64 currentOf(const QString& connectionName)
{
    std::lock_guard lock(currentMutex());
    return current().value(connectionName);
}

void setCurrent(const QString& connectionName, quint64 id)
{
    std::lock_guard lock(currentMutex());
    if (id == 0)
        current().remove(connectionName);
    else
        current().insert(connectionName, id);
}

void rollback(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isOpen())
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    setCurrent(connectionName, 0);
}

} // namespace

bool prepare(QSqlQuery& query, const QSqlDatabase& db, const QString& text, const ValueOf& valueOf,
             QString& error)
{
    const SqlText::Dialect dialect = SqlText::dialectOf(db.driverName());
    const SqlText::Bindable bindable = SqlText::bindable(text, dialect);
    if (!query.prepare(bindable.text)) {
        error = query.lastError().text();
        return false;
    }
    for (int i = 0; i < bindable.names.size(); ++i) {
        if (dialect == SqlText::Dialect::SQLite)
            query.bindValue(QStringLiteral(":P%1").arg(i + 1), valueOf(bindable.names[i]));
        else
            query.addBindValue(valueOf(bindable.names[i]));
    }
    return true;
}

std::unique_ptr<Transaction> Transaction::begin(const QString& connectionName, QString& error)
{
    static std::atomic<quint64> counter{0};
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.driverName() != QLatin1String("QPSQL"))
        return std::unique_ptr<Transaction>(new Transaction(connectionName, 0));
    if (currentOf(connectionName) != 0)
        rollback(connectionName);
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN READ ONLY"))) {
        error = begin.lastError().text();
        return nullptr;
    }
    const quint64 id = ++counter;
    setCurrent(connectionName, id);
    return std::unique_ptr<Transaction>(new Transaction(connectionName, id));
}

Transaction::~Transaction()
{
    if (m_id != 0 && currentOf(m_connection) == m_id)
        rollback(m_connection);
}

} // namespace ReadOnlySql
