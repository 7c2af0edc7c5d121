#pragma once
#include "FrameworkExport.h"
#include "data/RowValues.h"

#include <QByteArray>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QSqlQuery;

// Reads the rows of a statement that ran, forward, one after another. The driver's own reading builds and
// converts every value of every row; a backend's reader reads below it where that is cheaper, with the
// same values the driver gives (types, nulls, texts). A failed fetch throws as SqlFetch::next does: it is
// never taken for the end of the rows.
class FRAMEWORK_EXPORT RowReader
{
public:
    virtual ~RowReader() = default;

    // The reader for the statement the query has just run, none of its rows read yet: the backend's own
    // where there is one, else through the driver. `what` and `connection` name it in messages.
    static std::unique_ptr<RowReader> of(QSqlQuery& query, const QString& what, const QString& connection);

    // The next row into record (its fields the statement's: an empty record is given them). False only at
    // the end of the rows. The values that stay from the row before keep their memory and their fields.
    bool next(QSqlRecord& record);
    // The next row's values alone, for a reader that needs no fields.
    bool next(RowValues& row);

protected:
    RowReader(QSqlQuery& query, const QString& what, const QString& connection)
        : m_query(query), m_what(what), m_connection(connection)
    {
    }
    // Moves to the next row: m_kept then holds its values and m_changed tells those that differ from the
    // row before's. False at the end of the rows.
    virtual bool step() = 0;
    // The next row through the driver, every value taken from it (a backend's first row, any other's).
    bool stepByDriver();

    // A value's bytes as the backend gave them, kept to tell the next row's apart without converting it.
    struct Kept
    {
        int type = -1; // the backend's type of the value (a null is a type of its own)
        QByteArray bytes;
        QVariant value; // as the driver gives it
        // Whether the value of that type and those bytes is another than the kept one; if so, it is kept.
        bool changes(int newType, const char* data, qsizetype size);
    };

    QSqlQuery& m_query;
    QString m_what;
    QString m_connection;
    std::vector<Kept> m_kept;
    std::vector<bool> m_changed;

private:
    QSqlRecord m_last; // the record last handed out
};
