/*
 * Answers questions about a connection's tables from the database's own catalog: their columns,
 * whether given columns hold the primary key, and whether one table's rows surely reference
 * another's. of() packs these answers as closures that look the connection up by name at each
 * call, so they keep no database handle between calls. Where a key, a column or support for the
 * dialect is lacking, the answer is false or empty. Table records are cached within one Catalog,
 * while keys are read again each time.
 */
#include "SqlCatalog.h"
#include "SqlDialect.h"
#include "SqlFetch.h"
#include "Statement.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <memory>

namespace SqlCatalog {

namespace {

QSqlDatabase database(const QString& connectionName)
{
    // With false, a closed connection is returned as it is and not opened here.
    return QSqlDatabase::database(connectionName, false);
}

// The name as the catalog keeps an unquoted one: PostgreSQL folds it to lower case, Firebird to upper.
QString folded(const QString& connectionName, const QString& table)
{
    switch (SqlDialects::ofConnection(connectionName)) {
    case SqlDialect::PostgreSQL:
        return table.toLower();
    case SqlDialect::Firebird:
        return table.toUpper();
    default:
        return table;
    }
}

bool required(const QSqlRecord& record, const QString& column)
{
    // A column the record lacks has index -1 and counts as not required, as does one whose status
    // the driver does not know.
    const int i = record.indexOf(column);
    return i >= 0 && record.field(i).requiredStatus() == QSqlField::Required;
}

// The foreign keys of child that reference parent, each as "CHILD_COLS|PARENT_COLS" (columns joined by
// commas, in the key's order, upper case), enforced and seen whole by this connection's user.
QStringList foreignKeys(const QString& connectionName, const QString& child, const QString& parent)
{
    const SqlDialect dialect = SqlDialects::ofConnection(connectionName);
    QString text;
    switch (dialect) {
    // conkey and confkey pair up by position. WITH ORDINALITY carries that position into both
    // lists, so the nth child column stands opposite the nth parent column.
    case SqlDialect::PostgreSQL:
        // Validated constraints only; a table under row security may hide referenced rows.
        text = QStringLiteral(
            "SELECT (SELECT string_agg(upper(a.attname), ',' ORDER BY k.i) FROM unnest(c.conkey) WITH ORDINALITY "
            "k(n, i) JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.n) AS FILHAS, "
            "(SELECT string_agg(upper(a.attname), ',' ORDER BY k.i) FROM unnest(c.confkey) WITH ORDINALITY "
            "k(n, i) JOIN pg_attribute a ON a.attrelid = c.confrelid AND a.attnum = k.n) AS PAIS "
            "FROM pg_constraint c JOIN pg_class p ON p.oid = c.confrelid "
            "WHERE c.contype = 'f' AND c.convalidated AND NOT p.relrowsecurity "
            "AND c.conrelid = to_regclass(:FILHA) AND c.confrelid = to_regclass(:PAI)");
        break;
    case SqlDialect::Firebird:
        // C's index holds the child's columns and K, the primary or unique constraint referred to,
        // the parent's. The inner SELECTs sort the segments because LIST has no order of its own.
        text = QStringLiteral(
            "SELECT (SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM (SELECT S1.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS S1 "
            "WHERE S1.RDB$INDEX_NAME = C.RDB$INDEX_NAME ORDER BY S1.RDB$FIELD_POSITION) S) AS FILHAS, "
            "(SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM (SELECT S2.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS S2 "
            "WHERE S2.RDB$INDEX_NAME = K.RDB$INDEX_NAME ORDER BY S2.RDB$FIELD_POSITION) S) AS PAIS "
            "FROM RDB$RELATION_CONSTRAINTS C "
            "JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
            "JOIN RDB$RELATION_CONSTRAINTS K ON K.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
            "WHERE C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' AND C.RDB$RELATION_NAME = CAST(:FILHA AS VARCHAR(63)) "
            "AND K.RDB$RELATION_NAME = CAST(:PAI AS VARCHAR(63))");
        break;
    default:
        // No keys for the other dialects, so references() answers false there.
        return {};
    }
    // Firebird compares the names as plain data with its upper-case catalog. PostgreSQL's
    // to_regclass folds an unquoted name itself and gives null for an unknown table, which then
    // matches no row.
    const bool upper = dialect == SqlDialect::Firebird;
    const QString what = QStringLiteral("as chaves estrangeiras de %1").arg(child);
    const auto q = Statement::run(connectionName, what, SqlStatement(text, dialect),
                                  {{QStringLiteral("FILHA"), upper ? child.toUpper() : child},
                                   {QStringLiteral("PAI"), upper ? parent.toUpper() : parent}});
    QStringList keys;
    // A key of two columns reads "A,B|X,Y". Blanks are removed and the case raised so that
    // references() can compare whole strings.
    while (SqlFetch::next(*q, what, connectionName))
        keys << q->value(0).toString().remove(u' ').toUpper() + u'|' + q->value(1).toString().remove(u' ').toUpper();
    return keys;
}

} // namespace

SqlText::Catalog of(const QString& connectionName)
{
    SqlText::Catalog c;
    // The answers of one count, asked once each.
    auto records = std::make_shared<QHash<QString, QSqlRecord>>();
    // The closures that copy this lambda share one cache through the shared_ptr, which lives as
    // long as they do. The key is upper case, so "Produto" and "PRODUTO" are one entry. A table
    // changed later is seen only by a new Catalog.
    const auto record = [connectionName, records](const QString& table) {
        const QString key = table.toUpper();
        if (!records->contains(key))
            records->insert(key, database(connectionName).driver()->record(folded(connectionName, table)));
        return records->value(key);
    };
    // True when the columns include the whole primary key, extra ones allowed: for a key (A, B),
    // the columns A, B, C pass and A alone does not. Other unique indexes are not considered.
    c.unique = [connectionName](const QString& table, const QStringList& columns) {
        const QSqlIndex pk = database(connectionName).driver()->primaryIndex(folded(connectionName, table));
        if (pk.isEmpty())
            return false;
        for (int i = 0; i < pk.count(); ++i)
            if (!columns.contains(pk.fieldName(i), Qt::CaseInsensitive))
                return false;
        return true;
    };
    c.columns = [record](const QString& table) {
        const QSqlRecord r = record(table);
        QStringList names;
        for (int i = 0; i < r.count(); ++i)
            names << r.fieldName(i);
        return names;
    };
    c.references = [connectionName, record](const QString& child, const QStringList& childColumns,
                                            const QString& parent, const QStringList& parentColumns) {
        // A null in a child column references no parent row, so each must be required before a
        // foreign key proves a match. This test uses the cached record and can spare the catalog
        // query.
        const QSqlRecord r = record(child);
        for (const QString& column : childColumns)
            if (!required(r, column))
                return false;
        // The strings must be equal, so the columns have to come in the key's order: "B,A|Y,X"
        // does not match a key kept as "A,B|X,Y".
        return foreignKeys(connectionName, child, parent)
            .contains(childColumns.join(u',').toUpper() + u'|' + parentColumns.join(u',').toUpper());
    };
    return c;
}

QString singleKey(const QString& connectionName, const QString& table)
{
    QSqlDriver* driver = database(connectionName).driver();
    const QSqlIndex pk = driver->primaryIndex(folded(connectionName, table));
    // Empty for a table with no primary key, with one of several columns, or with one whose column
    // may be null, as SQLite allows for keys not declared NOT NULL.
    if (pk.count() != 1 || !required(driver->record(folded(connectionName, table)), pk.fieldName(0)))
        return {};
    return pk.fieldName(0);
}

} // namespace SqlCatalog
