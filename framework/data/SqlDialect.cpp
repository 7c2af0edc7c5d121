#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>

namespace {

struct DbmsRow
{
    QSqlDriver::DbmsType dbms;
    SqlDialect dialect;
};

// Sybase speaks SQL Server's Transact-SQL.
const DbmsRow kDbms[] = {
    {QSqlDriver::SQLite, SqlDialect::SQLite},       {QSqlDriver::Interbase, SqlDialect::Firebird},
    {QSqlDriver::PostgreSQL, SqlDialect::PostgreSQL}, {QSqlDriver::Oracle, SqlDialect::Oracle},
    {QSqlDriver::MSSqlServer, SqlDialect::MSSQL},   {QSqlDriver::Sybase, SqlDialect::MSSQL},
};

struct VariantRow
{
    QueryVariant variant;
    const char* key;
    const char* label;
};

const VariantRow kVariants[] = {
    {QueryVariant::Default, "", "Padrão (SQLite, PostgreSQL)"},
    {QueryVariant::InterBase, "interbase", "InterBase/Firebird"},
    {QueryVariant::Oracle, "oracle", "Oracle"},
    {QueryVariant::MSSQL, "mssql", "SQL Server"},
};

const VariantRow& rowOf(QueryVariant variant)
{
    for (const VariantRow& row : kVariants)
        if (row.variant == variant)
            return row;
    return kVariants[0];
}

} // namespace

namespace SqlDialects {

SqlDialect of(const QSqlDriver* driver)
{
    if (driver)
        for (const DbmsRow& row : kDbms)
            if (row.dbms == driver->dbmsType())
                return row.dialect;
    return SqlDialect::Standard;
}

SqlDialect of(const QSqlDatabase& db)
{
    return of(db.driver());
}

SqlDialect ofConnection(const QString& connectionName)
{
    return of(QSqlDatabase::database(connectionName, false));
}

QString limited(SqlDialect dialect, const QString& select, int limit, int offset)
{
    if (limit <= 0)
        return select;
    const QString n = QString::number(limit), skip = QString::number(offset);
    switch (QueryVariants::of(dialect)) {
    case QueryVariant::InterBase:
        return select + QStringLiteral("\nROWS %1 TO %2").arg(offset + 1).arg(offset + limit);
    case QueryVariant::Oracle:
    case QueryVariant::MSSQL:
        return select + QStringLiteral("\nOFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(skip, n);
    case QueryVariant::Default:
        break;
    }
    return select + QStringLiteral("\nLIMIT ") + n +
           (offset > 0 ? QStringLiteral(" OFFSET ") + skip : QString());
}

} // namespace SqlDialects

namespace QueryVariants {

QueryVariant of(SqlDialect dialect)
{
    switch (dialect) {
    case SqlDialect::Firebird:
        return QueryVariant::InterBase;
    case SqlDialect::Oracle:
        return QueryVariant::Oracle;
    case SqlDialect::MSSQL:
        return QueryVariant::MSSQL;
    default:
        return QueryVariant::Default;
    }
}

const std::vector<QueryVariant>& all()
{
    static const std::vector<QueryVariant> list = [] {
        std::vector<QueryVariant> variants;
        for (const VariantRow& row : kVariants)
            variants.push_back(row.variant);
        return variants;
    }();
    return list;
}

QString key(QueryVariant variant)
{
    return QString::fromUtf8(rowOf(variant).key);
}

QString label(QueryVariant variant)
{
    return QString::fromUtf8(rowOf(variant).label);
}

std::optional<QueryVariant> ofKey(const QString& key)
{
    for (const VariantRow& row : kVariants)
        if (key == QString::fromUtf8(row.key))
            return row.variant;
    return std::nullopt;
}

QString chosen(QueryVariant variant, const std::function<QString(QueryVariant)>& textOf)
{
    if (variant != QueryVariant::Default)
        if (QString text = textOf(variant); !text.isEmpty())
            return text;
    return textOf(QueryVariant::Default);
}

} // namespace QueryVariants
