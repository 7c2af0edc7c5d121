/*
 * Maps a Qt driver name to an engine and a SQL variant, and writes the row limit in that variant's
 * syntax. A connection is reduced to its driver and database names, which ofDriver() matches;
 * limited() then branches on the variant alone. One static table ties each variant to its key and
 * label, and lookups in both directions scan it.
 */
#include "Dialect.h"

#include <QSqlDatabase>

namespace {

struct VariantRow
{
    Dialect::Variant variant;
    const char* key;
    const char* label;
};

// The first row doubles as the fallback of rowOf(), so Default must stay first.
const VariantRow kVariants[] = {
    {Dialect::Variant::Default, "", "Padrão (SQLite, PostgreSQL)"},
    {Dialect::Variant::InterBase, "interbase", "InterBase/Firebird"},
    {Dialect::Variant::Oracle, "oracle", "Oracle"},
    {Dialect::Variant::MSSQL, "mssql", "SQL Server"},
};

const VariantRow& rowOf(Dialect::Variant variant)
{
    for (const VariantRow& row : kVariants)
        if (row.variant == variant)
            return row;
    return kVariants[0];
}

} // namespace

Dialect Dialect::ofDriver(const QString& driverName, const QString& databaseName)
{
    if (driverName == QLatin1String("QSQLITE"))
        return {Engine::SQLite, Variant::Default};
    if (driverName == QLatin1String("QPSQL"))
        return {Engine::PostgreSQL, Variant::Default};
    if (driverName == QLatin1String("QIBASE"))
        return {Engine::Firebird, Variant::InterBase};
    if (driverName == QLatin1String("QOCI"))
        return {Engine::Oracle, Variant::Oracle};
    // ODBC serves many databases, so only a database name containing "SQL Server", in any case,
    // selects this variant.
    if (driverName == QLatin1String("QTDS") ||
        (driverName == QLatin1String("QODBC") &&
         databaseName.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)))
        return {Engine::MSSQL, Variant::MSSQL};
    return {};
}

Dialect Dialect::of(const QSqlDatabase& db)
{
    return ofDriver(db.driverName(), db.databaseName());
}

Dialect Dialect::ofConnection(const QString& connectionName)
{
    // false: looking up the dialect must not open the connection; the names are enough.
    return of(QSqlDatabase::database(connectionName, false));
}

const std::vector<Dialect::Variant>& Dialect::variants()
{
    static const std::vector<Variant> all = [] {
        std::vector<Variant> list;
        for (const VariantRow& row : kVariants)
            list.push_back(row.variant);
        return list;
    }();
    return all;
}

QString Dialect::key(Variant variant)
{
    return QString::fromUtf8(rowOf(variant).key);
}

QString Dialect::label(Variant variant)
{
    return QString::fromUtf8(rowOf(variant).label);
}

// The empty key is a match, giving Default; nullopt means an unknown key.
std::optional<Dialect::Variant> Dialect::variantOfKey(const QString& key)
{
    for (const VariantRow& row : kVariants)
        if (key == QString::fromUtf8(row.key))
            return row.variant;
    return std::nullopt;
}

QString Dialect::limited(const QString& select, int limit, int offset) const
{
    // Without a positive limit the offset is ignored too.
    if (limit <= 0)
        return select;
    const QString n = QString::number(limit), skip = QString::number(offset);
    switch (variant) {
    case Variant::InterBase:
        // ROWS counts from 1 and includes both ends: limit 10, offset 20 gives ROWS 21 TO 30.
        return select + QStringLiteral("\nROWS %1 TO %2").arg(offset + 1).arg(offset + limit);
    case Variant::Oracle:
    case Variant::MSSQL:
        // SQL Server accepts OFFSET only after an ORDER BY, so the select must end with one.
        return select + QStringLiteral("\nOFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(skip, n);
    case Variant::Default:
        break;
    }
    return select + QStringLiteral("\nLIMIT ") + n +
           (offset > 0 ? QStringLiteral(" OFFSET ") + skip : QString());
}
