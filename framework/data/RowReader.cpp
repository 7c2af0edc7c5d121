#include "RowReader.h"
#include "SqlFetch.h"
#include "PostgresRowReader.h"
#include "SqliteRowReader.h"

#include <QSqlQuery>
#include <cstring>

namespace {

// Any backend: each row as the driver gives it.
class DriverRows final : public RowReader
{
public:
    using RowReader::RowReader;
    bool next(QSqlRecord& record) override { return nextByDriver(record); }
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

bool RowReader::nextByDriver(QSqlRecord& record)
{
    if (!SqlFetch::next(m_query, m_what, m_connection))
        return false;
    if (record.isEmpty()) {
        record = m_query.record();
        return true;
    }
    // Filled in place: a record held nowhere else keeps its fields instead of building them anew.
    for (int i = 0; i < record.count(); ++i)
        record.setValue(i, m_query.value(i));
    return true;
}

bool RowReader::Kept::changes(int newType, const char* data, qsizetype size)
{
    if (newType == type && size == bytes.size() && (size == 0 || std::memcmp(data, bytes.constData(), size) == 0))
        return false;
    type = newType;
    bytes.resize(size); // the bytes before's memory, when it is this value's alone
    if (size > 0)
        std::memcpy(bytes.data(), data, static_cast<size_t>(size));
    return true;
}

void RowReader::handOut(QSqlRecord& record, const std::vector<bool>& changed)
{
    record = m_last;
    for (size_t i = 0; i < changed.size(); ++i)
        if (changed[i])
            record.setValue(static_cast<int>(i), m_kept[i].value);
    m_last = record;
}
