#pragma once
#include "data/RowReader.h"

#include <vector>

// PostgreSQL's rows as the driver fetches them (one result a row, streamed), each value converted by the
// driver only when its text differs from the row before's: the texts are compared in the driver's own
// result (libpq's), so that the values that stay are neither converted nor allocated again.
class PostgresRowReader final : public RowReader
{
public:
    // Null when the query is not PostgreSQL's.
    static std::unique_ptr<RowReader> of(QSqlQuery& query, const QString& what, const QString& connection);

    bool next(QSqlRecord& record) override;

private:
    using RowReader::RowReader;

    std::vector<bool> m_changed;
};
