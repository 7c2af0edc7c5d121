/*
 * Reads PostgreSQL rows so that the driver converts a value only when its text has changed. The
 * first row goes through stepByDriver, which sizes m_kept, and compare(true) then stores its raw
 * texts. Later rows are fetched by SqlFetch::next, and compare(false) converts what differs. A
 * result that is not one row of the kept column count sets m_byDriver, and from then on the driver
 * gives every value.
 */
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
    // The variant stores the pointer itself, so constData() is the address of that pointer.
    return *static_cast<PGresult* const*>(handle.constData());
}

} // namespace

std::unique_ptr<RowReader> PostgresRowReader::of(QSqlQuery& query, const QString& what, const QString& connection)
{
    if (!query.isForwardOnly() || !resultOf(query))
        return nullptr;
    return std::unique_ptr<RowReader>(new PostgresRowReader(query, what, connection));
}

bool PostgresRowReader::step()
{
    const bool first = m_kept.empty();
    if (first || m_byDriver)
        return stepByDriver() && (m_byDriver || compare(true));
    return SqlFetch::next(m_query, m_what, m_connection) && compare(false);
}

bool PostgresRowReader::compare(bool first)
{
    PGresult* result = resultOf(m_query);
    const int columns = result ? PQnfields(result) : 0;
    if (!result || PQntuples(result) != 1 || columns != static_cast<int>(m_kept.size())) {
        // Not the driver's single row: this row and the next ones through the driver.
        m_byDriver = true;
        if (!first)
            for (size_t i = 0; i < m_kept.size(); ++i) {
                m_kept[i].value = m_query.value(static_cast<int>(i));
                m_changed[i] = true;
            }
        return true;
    }
    for (int i = 0; i < columns; ++i) {
        Kept& kept = m_kept[static_cast<size_t>(i)];
        const bool null = PQgetisnull(result, 0, i);
        // A null gets type -1 and a text type 0, so a null and an empty text still differ although
        // both have length 0.
        const bool changed =
            kept.changes(null ? -1 : 0, null ? nullptr : PQgetvalue(result, 0, i), null ? 0 : PQgetlength(result, 0, i));
        if (changed && !first)
            kept.value = m_query.value(i);
        // A null in the first row equals a fresh Kept (type -1, no bytes), so only first marks it
        // as changed.
        m_changed[static_cast<size_t>(i)] = changed || first;
    }
    return true;
}
