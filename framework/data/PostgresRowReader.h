#pragma once
#include "data/RowReader.h"


// PostgreSQL's rows as the driver fetches them (one result a row, streamed), each value converted by the
// driver only when its text differs from the row before's: the texts are compared in the driver's own
// result (libpq's), so that the values that stay are neither converted nor allocated again.
class PostgresRowReader final : public RowReader
{
public:
    // Null when the query is not PostgreSQL's.
    static std::unique_ptr<RowReader> of(QSqlQuery& query, const QString& what, const QString& connection);

protected:
    bool step() override;

private:
    PostgresRowReader(QSqlQuery& query, const QString& what, const QString& connection)
        : RowReader(query, what, connection)
    {
    }
    // Compares the driver's row with the one before (first: the values were all taken from the driver).
    bool compare(bool first);
    bool m_byDriver = false; // rows not the driver's single ones: every value through the driver
};
