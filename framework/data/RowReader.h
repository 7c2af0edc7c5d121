#pragma once
#include "FrameworkExport.h"

#include <QByteArray>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QSqlQuery;

// Reads the rows of a statement that ran, forward, into one record after another. The driver's own reading
// builds and converts every value of every row; a backend's reader reads below it where that is cheaper, with
// the same values the driver gives (types, nulls, texts). A failed fetch throws as SqlFetch::next does:
// it is never taken for the end of the rows.
class FRAMEWORK_EXPORT RowReader
{
public:
    virtual ~RowReader() = default;

    // The reader for the statement the query has just run, none of its rows read yet: the backend's own
    // where there is one, else through the driver. `what` and `connection` name it in messages.
    static std::unique_ptr<RowReader> of(QSqlQuery& query, const QString& what, const QString& connection);

    // The next row into record (its fields the statement's; an empty record is given them). False only at
    // the end of the rows.
    virtual bool next(QSqlRecord& record) = 0;

protected:
    RowReader(QSqlQuery& query, const QString& what, const QString& connection)
        : m_query(query), m_what(what), m_connection(connection)
    {
    }
    // The next row through the driver, as every backend reads its first.
    bool nextByDriver(QSqlRecord& record);

    // A value's bytes as the backend gave them, kept to tell the next row's apart without converting it.
    struct Kept
    {
        int type = -1; // the backend's type of the value (a null is a type of its own)
        QByteArray bytes;
        QVariant value; // as the driver gives it
        // Whether the value of that type and those bytes is another than the kept one; if so, it is kept.
        bool changes(int newType, const char* data, qsizetype size);
    };
    // The row before, as handed out: a row is that one with only its changed values written in, so that
    // the values that stay (a group's names, the parameters echoed) keep their memory and their fields.
    void handOut(QSqlRecord& record, const std::vector<bool>& changed);
    void handOut(QSqlRecord& record) { m_last = record; }

    QSqlQuery& m_query;
    QString m_what;
    QString m_connection;
    std::vector<Kept> m_kept;

private:
    QSqlRecord m_last;
};
