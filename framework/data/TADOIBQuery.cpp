#include "TADOIBQuery.h"
#include "DBGeral.h"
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

QString TADOIBQuery::textFor(DatabaseType type) const
{
    return QueryVariants::chosen(type, [this](QueryVariant variant) {
        switch (variant) {
        case QueryVariant::Oracle:
            return SQL_ORACLE.join(u'\n');
        case QueryVariant::MSSQL:
            return SQL_MSSQL.join(u'\n');
        case QueryVariant::InterBase:
            return SQL_IB.join(u'\n');
        case QueryVariant::Default:
            break;
        }
        return SQL.join(u'\n');
    });
}

QString TADOIBQuery::chosenText() const
{
    return textFor(QueryVariants::of(SqlDialects::ofConnection(m_connection)));
}

const SqlStatement& TADOIBQuery::statement()
{
    // The lines are public and a window may patch one: the text is compared, the lexing kept.
    const SqlDialect dialect = SqlDialects::ofConnection(m_connection);
    const QString text = textFor(QueryVariants::of(dialect));
    if (text != m_statement.text() || dialect != m_statement.dialect())
        m_statement = SqlStatement(text, dialect);
    return m_statement;
}

void TADOIBQuery::prepare(const SqlStatement& statement, const TParams& values)
{
    const QString& text = statement.text();
    SQL = text.isEmpty() ? QStringList() : text.split(u'\n');
    SQL_IB.clear();
    SQL_ORACLE.clear();
    SQL_MSSQL.clear();
    m_statement = statement;
    m_paramsStatement = statement;
    m_params = values;
}

TParams& TADOIBQuery::Params()
{
    const SqlStatement& current = statement();
    if (current.text() != m_paramsStatement.text() || current.dialect() != m_paramsStatement.dialect()) {
        TParams parsed = TParams::named(current.parameterNames());
        // Values already assigned survive a change of text (e.g. the connection opened later).
        for (int i = 0; i < parsed.Count(); ++i)
            if (const TParam* old = m_params.FindParam(parsed[i].Name()))
                parsed[i] = *old;
        m_params = parsed;
        m_paramsStatement = current;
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
    const TParams& params = Params();
    execute(m_statement, params);
}

void TADOIBQuery::Close()
{
    m_transaction.reset(); // before the statement it was opened for
    m_reader.reset();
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
    const TParams& params = Params();
    const SqlStatement own = m_statement;
    Close();
    // The query's own text, wrapped, so that the database finds the row by its key.
    execute(SqlStatement(QStringLiteral("SELECT * FROM (\n%1\n) LOCATE_Q WHERE LOCATE_Q.%2 = :%3")
                             .arg(own.withoutFinalOrderBy(), fieldName, kLocateParam),
                         own.dialect()),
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

qint64 TADOIBQuery::readValues(const std::function<void(const RowValues& row)>& row)
{
    qint64 rows = 0;
    try {
        if (Active() && !m_eof) {
            row(RowValues::of(m_record));
            ++rows;
            if (m_hasAhead) {
                row(RowValues::of(m_ahead));
                ++rows;
                for (RowValues values; m_reader->next(values); ++rows)
                    row(values);
            }
        }
    } catch (...) {
        Close(); // no row of a failed read is ever taken for a result
        throw;
    }
    Close();
    return rows;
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
        m_hasAhead = m_reader->next(m_ahead);
    } catch (...) {
        Close(); // no row of a failed read is ever taken for a result
        throw;
    }
    if (!m_hasAhead) {
        m_ahead = QSqlRecord();
        // The rows are all read: release the statement (and SQLite's read lock), and end its
        // read-only transaction (PostgreSQL), so that an open query holds nothing on the server.
        m_query->finish();
        m_transaction.reset();
    }
}

void TADOIBQuery::execute(const SqlStatement& statement, const TParams& params, const QString& extraName,
                          const QVariant& extraValue)
{
    Statement::Binds binds = params.binds();
    if (!extraName.isEmpty())
        binds.emplace_back(extraName, extraValue);
    Statement::ReadQuery query = Statement::run(m_connection, description(), statement, binds, m_streamedOrder);
    m_query = std::move(query.statement);
    m_transaction = std::move(query.transaction);
    m_reader = RowReader::of(*m_query, description(), m_connection);
    readAhead();
    fetch();
}
