#include "ReportCount.h"
#include "data/SqlCatalog.h"
#include "data/SqlCountText.h"
#include "data/TADOIBQuery.h"
#include "reports/Layout.h"
#include "reports/ReportQuery.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace Report {

namespace {
// The columns of "COUNT(DISTINCT COL)" expressions, "COUNT(*)" none; false when another expression is
// asked for.
bool distinctColumns(const QStringList& expressions, QStringList& columns)
{
    static const QRegularExpression all(QStringLiteral(R"(^\s*COUNT\s*\(\s*\*\s*\)\s*$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression distinct(
        QStringLiteral(R"(^\s*COUNT\s*\(\s*DISTINCT\s+([A-Za-z_][A-Za-z0-9_]*)\s*\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& e : expressions) {
        if (all.match(e).hasMatch())
            continue;
        const QRegularExpressionMatch m = distinct.match(e);
        if (!m.hasMatch())
            return false;
        if (!columns.contains(m.captured(1), Qt::CaseInsensitive))
            columns << m.captured(1);
    }
    return !columns.isEmpty();
}
} // namespace

namespace {
// A text made from the request's (wrapped, cut or ranged) has its own parameters, some of the request's
// left out: each takes the request's value of its name.
void bindTo(TParams& target, const TParams& values)
{
    for (int k = 0; k < target.Count(); ++k)
        if (const TParam* p = values.FindParam(target[k].Name()))
            target[k] = *p;
}

// What one part of a grouped count found: its rows, and the values of each distinct column.
struct Groups
{
    qint64 rows = 0;
    std::vector<QSet<QString>> seen;
    QHash<QStringList, qint64> each; // the rows of each combination of the columns' values, when asked
};

// The name of the rows' count beside the columns.
QString countColumn(const QStringList& columns)
{
    QString name = QStringLiteral("QTLINHAS");
    while (columns.contains(name, Qt::CaseInsensitive))
        name += u'_';
    return name;
}

// Firebird groups by sorting every row of the join, records as wide as the columns: where the text allows
// it, the last table's rows are counted per key first and only those counts joined and grouped.
std::optional<QString> groupedFirst(const QString& text, const QStringList& columns, const QString& connectionName)
{
    const SqlDialect dialect = SqlDialects::ofConnection(connectionName);
    return dialect == SqlDialect::Firebird ? SqlText::groupedJoinCount(text, countColumn(columns), dialect)
                                           : std::nullopt;
}

// The count per group of the columns over text (already cut), on the connection; extra: parameters
// of its own (the part's range).
Groups countGroups(const QString& text, const QStringList& columns, const TParams& params,
                   const QString& description, const QString& connectionName, bool each,
                   const std::vector<std::pair<QString, QVariant>>& extra = {})
{
    TADOIBQuery count;
    count.setConnectionName(connectionName);
    count.setDescription(description);
    const QString keys = columns.join(QStringLiteral(", "));
    const std::optional<QString> grouped = groupedFirst(text, columns, connectionName);
    count.SQL = lines(grouped ? QStringLiteral("SELECT %1, SUM(%3) FROM (\n%2\n) COUNT_Q GROUP BY %1")
                                    .arg(keys, *grouped, countColumn(columns))
                              : QStringLiteral("SELECT %1, COUNT(*) FROM (\n%2\n) COUNT_Q GROUP BY %1").arg(keys, text));
    bindTo(count.Params(), params);
    for (const auto& [name, value] : extra)
        count.ParamByName(name).SetAsVariant(value);
    count.Open();
    Groups g;
    g.seen.resize(static_cast<size_t>(columns.size()));
    while (!count.Eof()) {
        const QSqlRecord record = count.currentRecord();
        QStringList values;
        for (int i = 0; i < columns.size(); ++i) {
            if (!record.isNull(i))
                g.seen[static_cast<size_t>(i)].insert(record.value(i).toString());
            if (each)
                values << record.value(i).toString();
        }
        const qint64 rows = record.value(columns.size()).toLongLong();
        g.rows += rows;
        if (each)
            g.each[values] += rows;
        count.Next();
    }
    count.Close();
    return g;
}

// Where the parts of a count split the key of its first table: parts - 1 keys, in the database's own
// order, or none when the table is too large to read its keys for that.
QVariantList boundaries(const QString& connectionName, const SqlText::Driving& driving, const QString& key, int parts)
{
    constexpr qint64 kMostKeys = 200000;
    TADOIBQuery q;
    q.setConnectionName(connectionName);
    q.setDescription(QStringLiteral("as chaves de %1").arg(driving.table));
    q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1").arg(driving.table)};
    q.Open();
    const qint64 n = q.currentRecord().value(0).toLongLong();
    q.Close();
    parts = static_cast<int>(std::min<qint64>(parts, n));
    if (parts < 2 || n > kMostKeys)
        return {};
    q.SQL = QStringList{QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(key, driving.table)};
    q.Open();
    QVariantList keys;
    qint64 i = 0;
    int next = 1;
    while (!q.Eof() && next < parts) {
        if (i == n * next / parts) {
            keys << q.currentRecord().value(0);
            ++next;
        }
        ++i;
        q.Next();
    }
    q.Close();
    return keys;
}

// A parameter name the text does not use.
QString freeName(const TParams& params, const QString& base)
{
    QString name = base;
    for (int i = 2; params.FindParam(name); ++i)
        name = base + QString::number(i);
    return name;
}
} // namespace

std::vector<qint64> countRows(const Request& request, const QString& connectionName,
                              const QStringList& expressions, CountParts* parts, GroupRows* groups)
{
    const TParams& params = request.values;
    const SqlDialect dialect = SqlDialects::ofConnection(connectionName);
    std::vector<qint64> values;
    QStringList columns;
    if (!distinctColumns(expressions, columns)) {
        // The report's text as it is, only without the order a count does not need: the rows counted
        // are the rows the report reads.
        TADOIBQuery count;
        count.setConnectionName(connectionName);
        count.setDescription(request.description());
        count.SQL = lines(QStringLiteral("SELECT %1 FROM (\n%2\n) COUNT_Q")
                              .arg(expressions.join(QStringLiteral(", ")),
                                   SqlText::withoutFinalOrderBy(request.countText, dialect)));
        bindTo(count.Params(), params);
        count.Open();
        const QSqlRecord record = count.currentRecord();
        for (int i = 0; i < expressions.size(); ++i)
            values.push_back(record.value(i).toLongLong());
        count.Close();
        return values;
    }
    // COUNT(*) and COUNT(DISTINCT ...) from the rows per group of the distinct columns: a hash
    // aggregate where COUNT(DISTINCT) sorts every row, and a few thousand groups read here. The text
    // selects only those columns (countingText), so that the joins no column needs are skipped.
    const SqlText::BoundString bound = [&params](const QString& name) -> std::optional<QString> {
        const TParam* p = params.FindParam(name);
        if (!p || p->IsNull() || p->Value().typeId() != QMetaType::QString)
            return std::nullopt;
        return p->Value().toString();
    };
    const QString whole = SqlText::withoutFinalOrderBy(request.countText, dialect);
    QString text = SqlText::countingText(request.countText, columns, dialect, SqlCatalog::of(connectionName), bound);
    const bool cut = text != whole;
    // SQLite skips an unused LEFT JOIN only in a subquery it keeps apart from the aggregate; a
    // LIMIT, even none (-1), keeps it apart. Without one left the aggregate is better flattened: it then
    // groups in the order it reads instead of sorting every row.
    const bool left = SqlText::hasLeftJoin(text, dialect);
    const auto apart = [&](const QString& t) {
        return dialect == SqlDialect::SQLite && cut && left ? t + QStringLiteral("\nLIMIT -1") : t;
    };
    Groups total;
    total.seen.resize(static_cast<size_t>(columns.size()));
    // Split over ranges of the first table's key: each row of the text comes from one row of it.
    const std::optional<SqlText::Driving> driving =
        parts && parts->size() > 1 && cut ? SqlText::drivingTable(text, dialect) : std::nullopt;
    const QString key = driving ? SqlCatalog::singleKey(connectionName, driving->table) : QString();
    // Twice as many ranges as parts at once: a part slowed by a busy processor leaves the ranges still
    // waiting to the others.
    // A count grouped first reads the last table whole in each part: one statement then.
    const QVariantList keys = key.isEmpty() || groupedFirst(text, columns, connectionName)
                                  ? QVariantList()
                                  : boundaries(connectionName, *driving, key, parts->size() * 2);
    if (keys.isEmpty()) {
        total = countGroups(apart(text), columns, params, request.description(), connectionName, groups);
    } else {
        const QString low = freeName(params, QStringLiteral("CONTAGEM_DE")),
                      high = freeName(params, QStringLiteral("CONTAGEM_ATE"));
        const QString column = driving->alias + u'.' + key;
        std::vector<Groups> found(static_cast<size_t>(keys.size()) + 1);
        std::vector<std::function<void(const QString&)>> tasks;
        for (qsizetype i = 0; i <= keys.size(); ++i) {
            QStringList range;
            std::vector<std::pair<QString, QVariant>> extra;
            if (i > 0) {
                range << QStringLiteral("%1 >= :%2").arg(column, low);
                extra.emplace_back(low, keys[i - 1]);
            }
            if (i < keys.size()) {
                range << QStringLiteral("%1 < :%2").arg(column, high);
                extra.emplace_back(high, keys[i]);
            }
            const QString part = apart(SqlText::withCondition(text, range.join(QStringLiteral(" AND ")), dialect));
            tasks.push_back([&, part, extra, i](const QString& connection) {
                found[static_cast<size_t>(i)] =
                    countGroups(part, columns, params, request.description(), connection, groups, extra);
            });
        }
        parts->run(tasks);
        for (const Groups& g : found) {
            total.rows += g.rows;
            for (size_t c = 0; c < g.seen.size(); ++c)
                total.seen[c].unite(g.seen[c]);
            for (auto it = g.each.cbegin(); it != g.each.cend(); ++it)
                total.each[it.key()] += it.value();
        }
    }
    if (groups) {
        groups->columns = columns;
        groups->rows.clear();
        for (auto it = total.each.cbegin(); it != total.each.cend(); ++it)
            groups->rows.emplace_back(it.key(), it.value());
    }
    for (const QString& e : expressions) {
        QStringList one;
        qint64 v = total.rows;
        if (distinctColumns({e}, one))
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].compare(one.front(), Qt::CaseInsensitive) == 0)
                    v = static_cast<qint64>(total.seen[static_cast<size_t>(i)].size());
        values.push_back(v);
    }
    return values;
}

namespace {
// The fields of each group's expression, outermost group first, each once.
QStringList groupFields(const Definition& definition)
{
    QStringList fields;
    for (const Group& g : definition.groups)
        for (const QString& f : g.expression.split(u'+'))
            if (!f.trimmed().isEmpty() && !fields.contains(f.trimmed(), Qt::CaseInsensitive))
                fields << f.trimmed();
    return fields;
}
} // namespace

QStringList groupExpressions(const Definition& definition)
{
    QStringList expressions;
    for (const QString& f : groupFields(definition))
        expressions << QStringLiteral("COUNT(DISTINCT %1)").arg(f);
    return expressions;
}

qint64 estimatePages(const Request& request, const QString& connectionName, const GroupRows& groups,
                     const std::function<bool()>& stopped, qint64 laidOutWhole)
{
    const Definition& definition = request.definition;
    qint64 total = 0;
    for (const auto& g : groups.rows)
        total += g.second;
    if (!groups.columns.isEmpty() && total == 0)
        return 0; // counted: no rows
    // Up to some hundred pages the rows themselves, in the report's order, laid out as a run lays them
    // out: the pages a print makes, for a read of the rows that costs less than the drawing.
    if (!groups.rows.empty() && total <= laidOutWhole) {
        LayoutRows rows(
            definition, nullptr,
            [&](qint64, int) {
                if (stopped && stopped())
                    throw EAbort();
            },
            0);
        if (readRows(request, connectionName, rows) == 0)
            return 0;
        return rows.result().pages;
    }
    const TParams& params = request.values;
    const SqlDialect dialect = SqlDialects::ofConnection(connectionName);
    // Beyond, a sample: the rows' texts, never their order, matter. Taken from ranges spread over the key
    // of the first table (as a split count takes them), so that it holds many groups and not only the
    // first; a few rows from each, in the order the database finds cheapest.
    constexpr int kSample = 400, kSlices = 16;
    const QString text = SqlText::withoutFinalOrderBy(request.countText, dialect);
    const std::optional<SqlText::Driving> driving = SqlText::drivingTable(text, dialect);
    const QString key = driving ? SqlCatalog::singleKey(connectionName, driving->table) : QString();
    const QVariantList keys =
        key.isEmpty() ? QVariantList() : boundaries(connectionName, *driving, key, kSlices);
    const QString low = freeName(params, QStringLiteral("AMOSTRA_DE")),
                  high = freeName(params, QStringLiteral("AMOSTRA_ATE"));
    const int each = kSample / static_cast<int>(keys.size() + 1);
    std::vector<QSqlRecord> read;
    for (qsizetype i = 0; i <= keys.size(); ++i) {
        QStringList range;
        std::vector<std::pair<QString, QVariant>> extra;
        if (i > 0) {
            range << QStringLiteral("%1.%2 >= :%3").arg(driving->alias, key, low);
            extra.emplace_back(low, keys[i - 1]);
        }
        if (i < keys.size()) {
            range << QStringLiteral("%1.%2 < :%3").arg(driving->alias, key, high);
            extra.emplace_back(high, keys[i]);
        }
        const QString part = range.isEmpty()
                                 ? text
                                 : SqlText::withCondition(text, range.join(QStringLiteral(" AND ")), dialect);
        TADOIBQuery sample;
        sample.setConnectionName(connectionName);
        sample.setDescription(request.description());
        sample.SQL = lines(dialect == SqlDialect::Firebird
                               ? QStringLiteral("SELECT FIRST %1 * FROM (\n").arg(each) + part +
                                     QStringLiteral("\n) SAMPLE_Q")
                               : QStringLiteral("SELECT * FROM (\n") + part +
                                     QStringLiteral("\n) SAMPLE_Q LIMIT %1").arg(each));
        bindTo(sample.Params(), params);
        for (const auto& [name, value] : extra)
            sample.ParamByName(name).SetAsVariant(value);
        sample.Open();
        while (!sample.Eof()) {
            read.push_back(sample.currentRecord());
            sample.Next();
        }
        sample.Close();
        if (stopped && stopped())
            throw EAbort();
    }
    if (read.empty())
        return 0;

    // Where each group field is in a row and among the counted columns; a field not counted keeps the
    // first row's value, so that it never starts a group of its own.
    struct Field
    {
        int inRecord = -1;
        int counted = -1;
    };
    std::vector<Field> fields;
    bool allCounted = true;
    for (const QString& f : groupFields(definition)) {
        Field field{read.front().indexOf(f), -1};
        for (qsizetype c = 0; c < groups.columns.size(); ++c)
            if (groups.columns[c].compare(f, Qt::CaseInsensitive) == 0)
                field.counted = static_cast<int>(c);
        if (field.inRecord < 0)
            continue; // the layout names the missing field when it starts
        allCounted = allCounted && field.counted >= 0;
        fields.push_back(field);
    }
    std::vector<std::pair<QStringList, qint64>> runs = groups.rows;
    if (!allCounted || runs.empty()) {
        qint64 rows = 0;
        for (const auto& r : runs)
            rows += r.second;
        runs = {{QStringList(), std::max<qint64>(rows, static_cast<qint64>(read.size()))}};
        for (Field& f : fields)
            f.counted = -1;
    }
    // The groups in the order of their fields, outermost first, as the query orders them.
    std::sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
        for (const Field& f : fields)
            if (f.counted >= 0)
                if (const int c = a.first[f.counted].compare(b.first[f.counted]); c != 0)
                    return c < 0;
        return false;
    });
    // The rows read of each group: its first rows are made of them.
    QHash<QStringList, std::vector<size_t>> own;
    if (!runs.front().first.isEmpty())
        for (size_t i = 0; i < read.size(); ++i) {
            QStringList key;
            for (qsizetype c = 0; c < groups.columns.size(); ++c) {
                const int at = read[i].indexOf(groups.columns[c]);
                key << (at < 0 ? QString() : read[i].value(at).toString());
            }
            own[key].push_back(i);
        }

    // Past some ten thousand rows, every k-th group stands for the k around it: the pages then grow
    // with the rows.
    constexpr qint64 kMostLaid = 50000;
    const qint64 step = std::max<qint64>(1, (total + kMostLaid - 1) / kMostLaid);
    if (step > 1) {
        std::vector<std::pair<QStringList, qint64>> taken;
        for (size_t i = 0; i < runs.size(); i += static_cast<size_t>(step))
            taken.push_back(runs[i]);
        runs = std::move(taken);
    }
    Layout layout(definition, params, nullptr, {}, 0);
    layout.start(read.front());
    size_t next = 0;
    qint64 laid = 0;
    for (const auto& [values, rows] : runs) {
        const auto mine = own.constFind(values);
        for (qint64 i = 0; i < rows; ++i) {
            const size_t pick = mine != own.cend() && static_cast<size_t>(i) < mine->size()
                                    ? (*mine)[static_cast<size_t>(i)]
                                    : next++ % read.size();
            QSqlRecord row = read[pick];
            for (const Field& f : fields)
                row.setValue(f.inRecord,
                             f.counted >= 0 ? QVariant(values[f.counted]) : read.front().value(f.inRecord));
            layout.row(RowValues::of(row));
            if ((++laid & 4095) == 0 && stopped && stopped())
                throw EAbort();
        }
    }
    const qint64 pages = layout.end().pages;
    return step > 1 && laid > 0 ? std::llround(static_cast<double>(pages) * static_cast<double>(total) /
                                               static_cast<double>(laid))
                                : pages;
}

} // namespace Report
