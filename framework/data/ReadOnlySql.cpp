#include "ReadOnlySql.h"
#include "SqlStatement.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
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

namespace {
// A null value, as Qt's own drivers (SQLite, Firebird) take one: no value, or a null text, bytes,
// date or time. An empty text is no null.
bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return false;
    }
}

// A value as PostgreSQL gets it in the text: NULL, a date as a DATE literal and a local date-time as a
// TIMESTAMP literal (the calendar day and the clock as given: no zone of the client's or the session's
// can move them), the others as quoted literals (the driver's quoting) of no type of their own, which
// the server types by its place as it types a parameter. Binary values and date-times of a given zone
// are written as the driver writes them for its own EXECUTE.
QString literal(const QSqlDatabase& db, const QVariant& value)
{
    if (isNullValue(value))
        return QStringLiteral("NULL");
    QSqlField field{QString(), QMetaType(QMetaType::QString)};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        field.setValue(value.toDate().toString(Qt::ISODate));
        return QStringLiteral("DATE ") + db.driver()->formatValue(field);
    case QMetaType::QDateTime:
        if (value.toDateTime().timeSpec() != Qt::LocalTime) {
            field = QSqlField(QString(), value.metaType());
            field.setValue(value);
            break;
        }
        field.setValue(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        return QStringLiteral("TIMESTAMP ") + db.driver()->formatValue(field);
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        field.setValue(value.toString());
        break;
    default:
        field = QSqlField(QString(), value.metaType());
        field.setValue(value);
        break;
    }
    return db.driver()->formatValue(field);
}
} // namespace

bool execute(QSqlQuery& query, const QSqlDatabase& db, const SqlStatement& statement, const ValueOf& valueOf,
             QString& error)
{
    const SqlDialect dialect = statement.dialect();
    if (dialect == SqlDialect::PostgreSQL) {
        // Qt prepares by name (PREPARE, then EXECUTE), and the server runs an EXECUTE to its last row before
        // it sends the first: a long report would show no row for minutes and its rows would pile up on
        // the server. A plain statement comes row by row (the driver's single-row mode).
        const QString sent =
            statement.withLiterals([&](const QString& name) { return literal(db, valueOf(name)); });
        if (!query.exec(sent)) {
            error = query.lastError().text();
            return false;
        }
        return true;
    }
    const SqlText::Bindable& bindable = statement.bindable();
    if (!query.prepare(bindable.text)) {
        error = query.lastError().text();
        return false;
    }
    for (int i = 0; i < bindable.names.size(); ++i) {
        if (dialect == SqlDialect::SQLite)
            query.bindValue(QStringLiteral(":P%1").arg(i + 1), valueOf(bindable.names[i]));
        else
            query.addBindValue(valueOf(bindable.names[i]));
    }
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    return true;
}

std::unique_ptr<Transaction> Transaction::begin(const QString& connectionName, QSqlError& error)
{
    static std::atomic<quint64> counter{0};
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (SqlDialects::of(db) != SqlDialect::PostgreSQL)
        return std::unique_ptr<Transaction>(new Transaction(connectionName, 0));
    if (currentOf(connectionName) != 0)
        rollback(connectionName);
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN READ ONLY"))) {
        error = begin.lastError();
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
