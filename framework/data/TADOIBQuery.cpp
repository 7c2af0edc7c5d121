#include "TADOIBQuery.h"
#include "DBGeral.h"
#include "services/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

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
    return databaseTypeOfDriver(db.driverName());
}

TADOIBQuery::DatabaseType TADOIBQuery::databaseTypeOfDriver(const QString& driverName)
{
    if (driverName == QLatin1String("QOCI"))
        return DatabaseType::Oracle;
    if (driverName == QLatin1String("QIBASE"))
        return DatabaseType::InterBase;
    return DatabaseType::Default; // TODO(data): SQL Server through ODBC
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
        m_params = TParams::parse(text);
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
    m_query.reset();
    m_record = QSqlRecord();
    m_eof = true;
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

bool TADOIBQuery::Locate(const QString&, const QVariant&)
{
    return false;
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
    if (m_query->next()) {
        m_record = m_query->record();
        m_eof = false;
    } else {
        m_record = QSqlRecord();
        m_eof = true;
    }
}

void TADOIBQuery::execute(const QString& text, TParams& params)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!query->prepare(text))
        throw EUserError(QStringLiteral("Erro no banco de dados: %1").arg(query->lastError().text()));
    for (int i = 0; i < params.Count(); ++i)
        query->bindValue(u':' + params[i].Name(), params[i].Value());
    if (!query->exec())
        throw EUserError(QStringLiteral("Erro no banco de dados: %1").arg(query->lastError().text()));
    m_query = std::move(query);
    fetch();
}
