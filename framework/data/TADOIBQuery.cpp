#include "TADOIBQuery.h"
#include "DBGeral.h"
#include "SqlFetch.h"
#include "SqlText.h"
#include "Statement.h"
#include "core/Errors.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The name the located value binds to; no text of ours uses it.
const QString kLocateParam = QStringLiteral("LOCATE__VALUE");

bool isIdentifier(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

} // namespace

TADOIBStringField::TADOIBStringField(TADOIBQuery* query, const QString& fieldName)
    : QObject(query), FieldName(fieldName), m_query(query)
{
    query->addField(this);
}

QString TADOIBStringField::AsString() const
{
    return Value().toString();
}

QVariant TADOIBStringField::Value() const
{
    return m_query->m_record.value(FieldName);
}

bool TADOIBStringField::IsNull() const
{
    return Value().isNull();
}

TADOIBQuery::TADOIBQuery(QObject* owner) : QObject(owner), m_connection(DBGeral::connectionName()) {}

TADOIBQuery::~TADOIBQuery() = default;

TADOIBQuery::DatabaseType TADOIBQuery::databaseType(const QSqlDatabase& db)
{
    return Dialect::of(db).variant;
}

TADOIBQuery::DatabaseType TADOIBQuery::databaseTypeOfDriver(const QString& driverName, const QString& databaseName)
{
    return Dialect::ofDriver(driverName, databaseName).variant;
}

QString TADOIBQuery::textFor(DatabaseType type) const
{
    const QStringList* lines = &SQL;
    if (type == DatabaseType::Oracle && !SQL_ORACLE.isEmpty())
        lines = &SQL_ORACLE;
    else if (type == DatabaseType::MSSQL && !SQL_MSSQL.isEmpty())
        lines = &SQL_MSSQL;
    else if (type == DatabaseType::InterBase && !SQL_IB.isEmpty())
        lines = &SQL_IB;
    return lines->join(u'\n');
}

QString TADOIBQuery::chosenText() const
{
    return textFor(databaseType(QSqlDatabase::database(m_connection, false)));
}

TParams& TADOIBQuery::Params()
{
    const QString text = chosenText();
    if (text != m_paramsText) {
        const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        TParams parsed = TParams::parse(text, SqlText::dialectOf(db.driverName()));
        // Values already assigned survive a change of text (e.g. the connection opened later).
        for (int i = 0; i < parsed.Count(); ++i)
            if (const TParam* old = m_params.FindParam(parsed[i].Name()))
                parsed[i] = *old;
        m_params = parsed;
        m_paramsText = text;
    }
    return m_params;
}

TParam& TADOIBQuery::ParamByName(const QString& name)
{
    return Params().ParamByName(name);
}

void TADOIBQuery::Open()
{
    if (Active())
        return;
    execute(chosenText(), Params());
}

void TADOIBQuery::Close()
{
    m_transaction.reset(); // before the statement it was opened for
    m_query.reset();
    m_record = QSqlRecord();
    m_ahead = QSqlRecord();
    m_hasAhead = false;
    m_eof = true;
}

QString TADOIBQuery::description() const
{
    if (!m_description.isEmpty())
        return m_description;
    return objectName().isEmpty() ? QStringLiteral("uma consulta")
                                  : QStringLiteral("a consulta %1").arg(objectName());
}

bool TADOIBQuery::Active() const
{
    return m_query != nullptr;
}

bool TADOIBQuery::IsEmpty() const
{
    return m_record.isEmpty();
}

bool TADOIBQuery::Eof() const
{
    return m_eof;
}

void TADOIBQuery::First()
{
    Close();
    Open();
}

void TADOIBQuery::Next()
{
    if (Active() && !m_eof)
        fetch();
}

bool TADOIBQuery::Locate(const QString& fieldName, const QVariant& value)
{
    if (!isIdentifier(fieldName))
        throw EUserError(QStringLiteral("Campo inválido para localizar: '%1'.").arg(fieldName));
    // A single row needs no order, and some databases (Firebird) would walk the ordering index
    // instead of seeking the key.
    const QString text = SqlText::withoutFinalOrderBy(
        chosenText(), SqlText::dialectOf(QSqlDatabase::database(m_connection, false).driverName()));
    const TParams& params = Params();
    Close();
    // The query's own text, wrapped, so that the database finds the row by its key.
    execute(QStringLiteral("SELECT * FROM (\n%1\n) LOCATE_Q WHERE LOCATE_Q.%2 = :%3").arg(text, fieldName, kLocateParam),
            params, kLocateParam, value);
    return !m_eof;
}

TADOIBStringField* TADOIBQuery::FieldByName(const QString& name) const
{
    for (TADOIBStringField* f : m_fields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

void TADOIBQuery::fetch()
{
    if (!m_hasAhead) {
        m_record = QSqlRecord();
        m_eof = true;
        return;
    }
    // The row before is filled again in place with the one after: its fields are not built anew for
    // every row (a record still held elsewhere is copied first, so no holder sees another row's values).
    std::swap(m_record, m_ahead);
    m_eof = false;
    readAhead();
}

void TADOIBQuery::readAhead()
{
    m_hasAhead = false;
    try {
        m_hasAhead = SqlFetch::next(*m_query, description(), m_connection);
    } catch (...) {
        Close(); // no row of a failed read is ever taken for a result
        throw;
    }
    if (m_hasAhead && !m_ahead.isEmpty()) { // a row of this statement: Close empties both records
        for (int i = 0; i < m_ahead.count(); ++i)
            m_ahead.setValue(i, m_query->value(i));
    } else if (m_hasAhead) {
        m_ahead = m_query->record();
    } else {
        m_ahead = QSqlRecord();
        // The rows are all read: release the statement (and SQLite's read lock), and end its
        // read-only transaction (PostgreSQL), so that an open query holds nothing on the server.
        m_query->finish();
        m_transaction.reset();
    }
}

void TADOIBQuery::execute(const QString& text, const TParams& params, const QString& extraName,
                          const QVariant& extraValue)
{
    Statement::Binds binds;
    for (int i = 0; i < params.Count(); ++i)
        binds.emplace_back(params[i].Name(), params[i].Value());
    if (!extraName.isEmpty())
        binds.emplace_back(extraName, extraValue);
    Statement::ReadQuery query = Statement::run(m_connection, description(), text, binds, m_streamedOrder);
    m_query = std::move(query.statement);
    m_transaction = std::move(query.transaction);
    readAhead();
    fetch();
}
