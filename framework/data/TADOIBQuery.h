#pragma once
#include "FrameworkExport.h"
#include "data/ReadOnlySql.h"
#include "data/RowReader.h"
#include "data/SqlDialect.h"
#include "data/SqlStatement.h"
#include "data/TParams.h"

#include <QObject>
#include <QSqlRecord>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
class TADOIBQuery;

// A string field of a query, with its display settings.
class FRAMEWORK_EXPORT TADOIBStringField : public QObject
{
    Q_OBJECT
public:
    TADOIBStringField(TADOIBQuery* query, const QString& fieldName);

    QString FieldName;
    QString DisplayLabel; // empty: the field name is shown
    int Size = 20;        // the string field's default
    bool Required = false;
    bool Visible = true;
    int DisplayWidth = 0; // 0: Size
    QString EditMask;

    TADOIBQuery* DataSet() const { return m_query; }
    // The current row's value as text; empty when the query is closed or has no current row.
    QString AsString() const;
    QVariant Value() const;
    bool IsNull() const;

private:
    TADOIBQuery* m_query;
};

// A read-only query over the host's connection. It holds one SQL text per database family, line by
// line, and runs the one that matches the connection's dialect, made into one SqlStatement while it stays
// the same. Parameters come from the chosen text and are always bound. The rows are read forward from the database: nothing is held but the
// current row and the one after it, and the statement is finished as soon as the last row has been
// read, so that an open query (one holding a single row, say) never keeps a lock on the database.
class FRAMEWORK_EXPORT TADOIBQuery : public QObject
{
    Q_OBJECT
public:
    using DatabaseType = QueryVariant;

    explicit TADOIBQuery(QObject* owner = nullptr);
    ~TADOIBQuery() override;

    QStringList SQL;
    QStringList SQL_ORACLE;
    QStringList SQL_MSSQL;
    QStringList SQL_IB;

    // The connection the query runs on (a QSqlDatabase connection name); default: the host's.
    QString connectionName() const { return m_connection; }
    void setConnectionName(const QString& name) { m_connection = name; }
    // What the query reads, in the user's words ("a lista de regiões"): the name its messages give.
    QString description() const;
    void setDescription(const QString& text) { m_description = text; }
    // The rows are wanted in their order as soon as they come (Statement::run's streamedOrder).
    void setStreamedOrder(bool streamed) { m_streamedOrder = streamed; }

    // The text for a database type (an empty variant falls back to SQL), lines joined by newlines.
    QString textFor(DatabaseType type) const;
    QString chosenText() const; // for this query's connection
    // The chosen text made for the connection's dialect; lexed again only when the text or the
    // connection changed.
    const SqlStatement& statement();

    // Runs a statement made elsewhere (lexed once there) with these values: its text becomes SQL, and the
    // statement and the parameters are taken as they are, not lexed again.
    void prepare(const SqlStatement& statement, const TParams& values);

    // The parameters of the chosen text; survives Close, re-parsed when the text changes.
    TParams& Params();
    TParam& ParamByName(const QString& name);

    // Opens the query (binding every parameter). Only texts that read (SELECT, WITH) are run
    // (EUserError otherwise); an error of the database, also while reading a row later, throws as
    // SqlFetch::raise classes it, naming the database and the query's description.
    void Open();
    void Close(); // also when closed
    bool Active() const;

    bool IsEmpty() const; // open and no current row
    bool Eof() const;
    void First();
    void Next();
    // Re-runs the query restricted to the row whose field holds value, and stands on it (or on
    // none); the query is open afterwards. A keyed positioning that never reads the other rows.
    bool Locate(const QString& fieldName, const QVariant& value);

    TADOIBStringField* FieldByName(const QString& name) const;
    const std::vector<TADOIBStringField*>& Fields() const { return m_fields; }
    // The current row, empty when there is none.
    QSqlRecord currentRecord() const { return m_record; }
    // The current row and every one after it, handed out as values, in order, to their end: a report's
    // read, which needs no fields. The query is closed afterwards, also when a read or `row` threw.
    qint64 readValues(const std::function<void(const RowValues& row)>& row);

private:
    friend class TADOIBStringField;
    void addField(TADOIBStringField* field) { m_fields.push_back(field); }
    void fetch();
    void readAhead();
    void execute(const SqlStatement& statement, const TParams& params, const QString& extraName = QString(),
                 const QVariant& extraValue = QVariant());

    QString m_connection;
    QString m_description;
    TParams m_params;
    SqlStatement m_statement;
    SqlStatement m_paramsStatement; // the statement m_params were taken from
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<ReadOnlySql::Transaction> m_transaction; // declared after m_query: ends first
    std::unique_ptr<RowReader> m_reader;                     // reads m_query: goes before it
    QSqlRecord m_record;
    QSqlRecord m_ahead; // the row after the current one, when m_hasAhead
    bool m_hasAhead = false;
    bool m_streamedOrder = false;
    bool m_eof = true;
    std::vector<TADOIBStringField*> m_fields;
};
