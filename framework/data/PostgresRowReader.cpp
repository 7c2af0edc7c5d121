#include "PostgresRowReader.h"
#include "SqlFetch.h"

#include <QSqlQuery>
#include <QSqlResult>
#include <libpq-fe.h>

namespace {

PGresult* resultOf(const QSqlQuery& query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // The driver declares it by its struct's name.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult* const*>(handle.constData());
}

} // namespace

std::unique_ptr<RowReader> PostgresRowReader::of(QSqlQuery& query, const QString& what, const QString& connection)
{
    if (!query.isForwardOnly() || !resultOf(query))
        return nullptr;
    return std::unique_ptr<RowReader>(new PostgresRowReader(query, what, connection));
}

bool PostgresRowReader::next(QSqlRecord& record)
{
    const bool first = m_kept.empty();
    if (first ? !nextByDriver(record) : !SqlFetch::next(m_query, m_what, m_connection))
        return false;
    PGresult* result = resultOf(m_query);
    const int columns = result ? PQnfields(result) : 0;
    if (first) {
        m_kept.resize(static_cast<size_t>(columns));
        m_changed.assign(m_kept.size(), false);
    }
    if (!result || PQntuples(result) != 1 || columns != record.count() || columns != static_cast<int>(m_kept.size())) {
        // Not the driver's single row: this row and the next ones through the driver.
        m_kept.clear();
        record = m_query.record();
        handOut(record);
        return true;
    }
    for (int i = 0; i < columns; ++i) {
        Kept& kept = m_kept[static_cast<size_t>(i)];
        const bool null = PQgetisnull(result, 0, i);
        const bool changed =
            kept.changes(null ? -1 : 0, null ? nullptr : PQgetvalue(result, 0, i), null ? 0 : PQgetlength(result, 0, i));
        if (changed)
            kept.value = first ? record.value(i) : m_query.value(i);
        m_changed[static_cast<size_t>(i)] = changed;
    }
    if (first)
        handOut(record);
    else
        handOut(record, m_changed);
    return true;
}
