#include "SqliteRowReader.h"
#include "CancelState.h"
#include "SqlFetch.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <sqlite3.h>

std::unique_ptr<RowReader> SqliteRowReader::of(QSqlQuery& query, const QString& what, const QString& connection)
{
    const QSql::NumericalPrecisionPolicy precision = query.numericalPrecisionPolicy();
    if (precision == QSql::LowPrecisionInt32 || precision == QSql::LowPrecisionInt64 || !query.result())
        return nullptr;
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    sqlite3_stmt* statement = *static_cast<sqlite3_stmt* const*>(handle.constData());
    if (!statement)
        return nullptr;
    return std::unique_ptr<RowReader>(new SqliteRowReader(query, what, connection, statement));
}

bool SqliteRowReader::step()
{
    if (!m_started) {
        // The driver stepped to the first row when it ran the statement and holds it: it is read through
        // the driver, and the statement stands on it for the comparisons of the next one.
        m_started = true;
        if (!stepByDriver())
            return false;
        for (size_t i = 0; i < m_kept.size(); ++i) {
            const QVariant byDriver = m_kept[i].value;
            changed(static_cast<int>(i));
            m_kept[i].value = byDriver;
        }
        return true;
    }
    const int step = sqlite3_step(m_statement);
    if (step == SQLITE_DONE)
        return false;
    if (step != SQLITE_ROW)
        fail(step);
    for (size_t i = 0; i < m_kept.size(); ++i)
        m_changed[i] = changed(static_cast<int>(i));
    return true;
}

bool SqliteRowReader::changed(int column)
{
    Kept& kept = m_kept[static_cast<size_t>(column)];
    const int type = sqlite3_column_type(m_statement, column);
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 value = sqlite3_column_int64(m_statement, column);
        if (!kept.changes(type, reinterpret_cast<const char*>(&value), sizeof value))
            return false;
        kept.value = QVariant(value);
        return true;
    }
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(m_statement, column);
        if (!kept.changes(type, reinterpret_cast<const char*>(&value), sizeof value))
            return false;
        kept.value = QVariant(value);
        return true;
    }
    case SQLITE_NULL:
        if (!kept.changes(type, nullptr, 0))
            return false;
        kept.value = QVariant(QMetaType::fromType<QString>());
        return true;
    case SQLITE_BLOB:
        if (!kept.changes(type, static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column)))
            return false;
        kept.value = kept.bytes;
        return true;
    default: {
        if (!kept.changes(type, reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column)))
            return false;
        // From SQLite's own UTF-16, as the driver reads a text: the same characters for any bytes stored.
        const void* text = sqlite3_column_text16(m_statement, column);
        kept.value = QString(static_cast<const QChar*>(text),
                             static_cast<qsizetype>(sqlite3_column_bytes16(m_statement, column)) / 2);
        return true;
    }
    }
}

void SqliteRowReader::fail(int code)
{
    sqlite3* db = sqlite3_db_handle(m_statement);
    // A generic error's own code comes with the statement's reset, as the driver reads it.
    const int reset = sqlite3_reset(m_statement);
    const int reported = code == SQLITE_ERROR || code == SQLITE_CONSTRAINT ? reset : code;
    const QSqlError error(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(db)),
                          QSqlError::ConnectionError, QString::number(reported));
    CancelState::throwIfCancelled(m_connection); // the failure is the cancel asked for, not the database's
    SqlFetch::raise(error, m_what, m_connection);
}
