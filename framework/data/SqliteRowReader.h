#pragma once
#include "data/RowReader.h"


struct sqlite3_stmt;

// SQLite's rows read by its own API on the driver's statement: the driver binds and runs the statement
// and reads its first row; the rest are stepped here and typed as the driver types them (integers as
// qlonglong, reals as double, texts from SQLite's UTF-16, nulls as null texts). A value equal to the row
// before's is not converted again.
class SqliteRowReader final : public RowReader
{
public:
    // Null when the query is not SQLite's, or reads numbers in a precision of its own.
    static std::unique_ptr<RowReader> of(QSqlQuery& query, const QString& what, const QString& connection);

protected:
    bool step() override;

private:
    SqliteRowReader(QSqlQuery& query, const QString& what, const QString& connection, sqlite3_stmt* statement)
        : RowReader(query, what, connection), m_statement(statement)
    {
    }
    // Whether the column's value differs from the row before's; if so it is kept, converted.
    bool changed(int column);
    [[noreturn]] void fail(int code);

    sqlite3_stmt* m_statement;
    bool m_started = false;
};
