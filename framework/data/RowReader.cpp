/*
 * Picks a reader for a query and turns its steps into records or plain values. of() tries SQLite,
 * then PostgreSQL, then falls back to DriverRows. Both next() overloads call step(), which leaves
 * the row in m_kept and the differences in m_changed. Keep to one overload per reader: m_last
 * takes in only the changes of steps made through the record overload.
 */
#include "RowReader.h"
#include "PostgresRowReader.h"
#include "SqlFetch.h"
#include "SqliteRowReader.h"

#include <QSqlQuery>
#include <cstring>

namespace {

// Any backend: each row as the driver gives it.
class DriverRows final : public RowReader
{
public:
    DriverRows(QSqlQuery& query, const QString& what, const QString& connection) : RowReader(query, what, connection) {}

protected:
    bool step() override { return stepByDriver(); }
};

} // namespace

std::unique_ptr<RowReader> RowReader::of(QSqlQuery& query, const QString& what, const QString& connection)
{
    if (auto sqlite = SqliteRowReader::of(query, what, connection))
        return sqlite;
    if (auto postgres = PostgresRowReader::of(query, what, connection))
        return postgres;
    return std::unique_ptr<RowReader>(new DriverRows(query, what, connection));
}

bool RowReader::stepByDriver()
{
    if (!SqlFetch::next(m_query, m_what, m_connection))
        return false;
    // Sized once, on the first row; PostgresRowReader also takes an empty m_kept as the sign that
    // no row was read yet.
    if (m_kept.empty()) {
        m_kept.resize(static_cast<size_t>(m_query.record().count()));
        m_changed.assign(m_kept.size(), true);
    }
    for (size_t i = 0; i < m_kept.size(); ++i) {
        m_kept[i].value = m_query.value(static_cast<int>(i));
        m_changed[i] = true;
    }
    return true;
}

bool RowReader::next(QSqlRecord& record)
{
    if (!step())
        return false;
    if (m_last.isEmpty() || m_last.count() != static_cast<int>(m_kept.size()))
        m_last = m_query.record(); // the first row: the statement's fields
    record = m_last;
    // Only the values that changed are written in: a record held nowhere else keeps its fields.
    for (size_t i = 0; i < m_kept.size(); ++i)
        if (m_changed[i])
            record.setValue(static_cast<int>(i), m_kept[i].value);
    m_last = record;
    return true;
}

bool RowReader::next(RowValues& row)
{
    if (!step())
        return false;
    // Each row gets a new vector, because RowValues shares its values and rows handed out earlier
    // may still be held.
    std::vector<QVariant> values;
    values.reserve(m_kept.size());
    for (const Kept& kept : m_kept)
        values.push_back(kept.value);
    row = RowValues(std::move(values));
    return true;
}

bool RowReader::Kept::changes(int newType, const char* data, qsizetype size)
{
    // With "12" kept, another "12" of the same type answers false and "13" answers true. Size 0 is
    // tested first because data may then be null, which memcmp must not be given.
    if (newType == type && size == bytes.size() && (size == 0 || std::memcmp(data, bytes.constData(), size) == 0))
        return false;
    type = newType;
    bytes.resize(size); // the bytes before's memory, when it is this value's alone
    if (size > 0)
        std::memcpy(bytes.data(), data, static_cast<size_t>(size));
    return true;
}
