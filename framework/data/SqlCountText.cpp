#include "SqlCountText.h"

#include <algorithm>

namespace SqlText {

namespace {

using Kind = Token::Kind;

// A statement's tokens without blanks and comments, with the depth of parentheses each stands at.
struct Code
{
    const QString& text;
    std::vector<Token> list;
    std::vector<int> depth;

    Code(const QString& t, SqlDialect dialect) : text(t)
    {
        int d = 0;
        for (const Token& k : tokens(t, dialect)) {
            if (k.kind == Kind::Blank || k.kind == Kind::LineComment || k.kind == Kind::BlockComment)
                continue;
            if (k.kind == Kind::Other && t[k.start] == u')')
                --d;
            list.push_back(k);
            depth.push_back(d);
            if (k.kind == Kind::Other && t[k.start] == u'(')
                ++d;
        }
    }
    QStringView at(size_t i) const { return QStringView(text).mid(list[i].start, list[i].size); }
    bool word(size_t i, const char* w) const
    {
        return i < list.size() && list[i].kind == Kind::Word && at(i).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool other(size_t i, char16_t c) const
    {
        return i < list.size() && list[i].kind == Kind::Other && text[list[i].start] == c;
    }
    // The first token at or after from, at depth d, that is the word w.
    size_t find(size_t from, size_t to, int d, const char* w) const
    {
        for (size_t i = from; i < to; ++i)
            if (depth[i] == d && word(i, w))
                return i;
        return to;
    }
    // The name an item of a select list [from, to) gives its column: "... AS NAME", "T.NAME", "NAME".
    QString itemName(size_t from, size_t to) const
    {
        if (to == from || (list[to - 1].kind != Kind::Word && list[to - 1].kind != Kind::Identifier))
            return {};
        if (to - from == 1 || word(to - 2, "AS") || other(to - 2, u'.'))
            return at(to - 1).toString();
        return {};
    }
};

// Calls that a count may leave out of a select list: scalar functions and the keywords a parenthesis
// follows inside an expression. An aggregate, a window or a row-producing function changes the rows.
bool scalarCall(QStringView name)
{
    static const char* const known[] = {"NVLSTR", "COALESCE", "NULLIF", "SUBSTR", "SUBSTRING", "TRIM", "REPLACE",
                                        "UPPER", "LOWER", "CAST", "DATE", "STRPOS", "POSITION", "LENGTH",
                                        "CHAR_LENGTH", "ABS", "ROUND", "EXTRACT", "CASE", "WHEN", "THEN", "ELSE",
                                        "AND", "OR", "NOT", "IN",
                                        // the types of a CAST
                                        "VARCHAR", "CHAR", "CHARACTER", "VARYING", "DECIMAL", "NUMERIC"};
    for (const char* k : known)
        if (name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// [from, to) holds no subquery and calls only what scalarCall allows.
bool plainExpression(const Code& c, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        if (c.word(i, "SELECT"))
            return false;
        if (c.other(i, u'(') && (i == from || (c.list[i - 1].kind == Kind::Word && !scalarCall(c.at(i - 1))) ||
                                 c.list[i - 1].kind == Kind::Identifier))
            return false;
    }
    return true;
}

bool aggregateCall(QStringView name)
{
    for (const char* k : {"COUNT", "SUM", "MIN", "MAX", "AVG"})
        if (name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The derived table "( SELECT ... ) alias" opening at open yields exactly one row: an aggregate with no
// GROUP BY, or no FROM (Firebird: FROM RDB$DATABASE, its one-row table). close: its ')'.
bool oneRow(const Code& c, size_t open, size_t close)
{
    const int d = c.depth[open] + 1;
    if (!c.word(open + 1, "SELECT"))
        return false;
    for (const char* w : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "FETCH", "ROWS",
                          "FIRST", "SKIP", "DISTINCT", "WINDOW", "OVER"})
        if (c.find(open + 1, close, d, w) != close)
            return false;
    const size_t from = c.find(open + 1, close, d, "FROM");
    if (from == close || (from + 2 == close && c.word(from + 1, "RDB$DATABASE")))
        return plainExpression(c, open + 2, from);
    // Every item an aggregate call, named or not: COUNT(*) AS N
    size_t i = open + 2;
    while (i < from) {
        if (!(c.list[i].kind == Kind::Word && aggregateCall(c.at(i)) && c.other(i + 1, u'(')))
            return false;
        size_t j = i + 2;
        while (j < from && c.depth[j] > d)
            ++j;
        if (!c.other(j, u')'))
            return false;
        ++j;
        if (c.word(j, "AS"))
            ++j;
        if (j < from && c.list[j].kind == Kind::Word && !c.other(j, u','))
            ++j;
        if (j < from && !c.other(j, u','))
            return false;
        i = j + 1;
    }
    return true;
}


// The ')' closing the '(' at open, or the end.
size_t closing(const Code& c, size_t open)
{
    for (size_t i = open + 1; i < c.list.size(); ++i)
        if (c.depth[i] == c.depth[open] && c.other(i, u')'))
            return i;
    return c.list.size();
}

// The value of a standard string literal ('...', quotes doubled inside).
std::optional<QString> stringLiteral(const Code& c, size_t i)
{
    if (i >= c.list.size() || c.list[i].kind != Kind::Literal || !c.list[i].closed)
        return std::nullopt;
    const QStringView t = c.at(i);
    if (t.size() < 2 || t.front() != u'\'' || t.back() != u'\'')
        return std::nullopt;
    return t.mid(1, t.size() - 2).toString().replace(QStringLiteral("''"), QStringLiteral("'"));
}

// The string [from, to) stands for when it is a bound parameter, alone or cast to a text type that holds
// its value whole (a longer value would fail the cast, and the condition with it).
std::optional<QString> boundValue(const Code& c, size_t from, size_t to, const BoundString& bound)
{
    if (!bound)
        return std::nullopt;
    if (to == from + 1 && c.list[from].kind == Kind::Parameter)
        return bound(c.at(from).mid(1).toString());
    if (!(to >= from + 6 && c.word(from, "CAST") && c.other(from + 1, u'(') && c.list[from + 2].kind == Kind::Parameter &&
          c.word(from + 3, "AS") && closing(c, from + 1) == to - 1))
        return std::nullopt;
    const std::optional<QString> v = bound(c.at(from + 2).mid(1).toString());
    if (!v)
        return std::nullopt;
    const size_t t = from + 4, e = to - 1; // the type's tokens
    const bool text = e == t + 1 && (c.word(t, "VARCHAR") || c.word(t, "TEXT"));
    const bool blob = e == t + 3 && c.word(t, "BLOB") && c.word(t + 1, "SUB_TYPE") && (c.word(t + 2, "TEXT") || c.at(t + 2) == u"1");
    bool sized = false;
    if (e == t + 4 && c.other(t + 1, u'(') && c.other(t + 3, u')')) {
        bool number = false;
        const int n = c.at(t + 2).toInt(&number);
        sized = number && ((c.word(t, "VARCHAR") && n >= v->size()) || (c.word(t, "CHAR") && n == v->size()));
    }
    return text || blob || sized ? v : std::nullopt;
}

// [from, to) is "<bound parameter> = '<the same string>'" (either way round): true for every row.
bool alwaysTrue(const Code& c, size_t from, size_t to, const BoundString& bound)
{
    const int d = c.depth[from];
    size_t eq = to;
    for (size_t i = from; i < to; ++i) {
        if (c.depth[i] != d)
            continue;
        if (c.other(i, u'<') || c.other(i, u'>') || c.other(i, u'!') || c.word(i, "AND") || c.word(i, "OR") ||
            c.word(i, "NOT") || c.word(i, "IS") || c.word(i, "LIKE") || c.word(i, "IN"))
            return false;
        if (c.other(i, u'=')) {
            if (eq != to)
                return false;
            eq = i;
        }
    }
    if (eq == to || eq == from || eq + 1 == to)
        return false;
    if (eq == from + 1 && stringLiteral(c, from)) {
        const std::optional<QString> v = boundValue(c, eq + 1, to, bound);
        return v && *v == *stringLiteral(c, from);
    }
    if (to == eq + 2 && stringLiteral(c, eq + 1)) {
        const std::optional<QString> v = boundValue(c, from, eq, bound);
        return v && *v == *stringLiteral(c, eq + 1);
    }
    return false;
}

// The pieces [from, to) splits into at the word w at depth d.
std::vector<std::pair<size_t, size_t>> split(const Code& c, size_t from, size_t to, int d, const char* w)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = from;
    for (size_t i = from; i < to; ++i)
        if (c.depth[i] == d && c.word(i, w)) {
            out.emplace_back(start, i);
            start = i + 1;
        }
    out.emplace_back(start, to);
    return out;
}

// One table of a FROM and how it is joined.
struct FromItem
{
    enum Join { First, Inner, Left, Cross, Other };
    Join join = Other;
    size_t start = 0, end = 0; // its tokens, join words included
    size_t on = 0;             // its ON, or end
    QString table;             // a plain table's name; empty for anything else
    QString alias;             // how the text names it
};

bool startsJoin(const Code& c, size_t i)
{
    if (c.depth[i] != 0)
        return false;
    if (c.other(i, u','))
        return true;
    for (const char* w : {"JOIN", "INNER", "CROSS", "NATURAL", "FULL"})
        if (c.word(i, w))
            return true;
    return (c.word(i, "LEFT") || c.word(i, "RIGHT")) && !c.other(i + 1, u'(');
}

bool keyword(const Code& c, size_t i)
{
    for (const char* w : {"ON", "USING", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "WHERE", "OUTER",
                          "AS", "PLAN"})
        if (c.word(i, w))
            return true;
    return false;
}

// The tables of the FROM at from, up to where; empty when a part of it is not understood.
std::vector<FromItem> fromItems(const Code& c, size_t from, size_t where)
{
    std::vector<FromItem> items;
    size_t i = from + 1;
    while (i < where) {
        FromItem item;
        item.start = i;
        if (items.empty()) {
            item.join = FromItem::First;
        } else if (c.word(i, "JOIN")) {
            item.join = FromItem::Inner;
            i += 1;
        } else if (c.word(i, "INNER") && c.word(i + 1, "JOIN")) {
            item.join = FromItem::Inner;
            i += 2;
        } else if (c.word(i, "LEFT") && c.word(i + 1, "JOIN")) {
            item.join = FromItem::Left;
            i += 2;
        } else if (c.word(i, "LEFT") && c.word(i + 1, "OUTER") && c.word(i + 2, "JOIN")) {
            item.join = FromItem::Left;
            i += 3;
        } else if (c.word(i, "CROSS") && c.word(i + 1, "JOIN")) {
            item.join = FromItem::Cross;
            i += 2;
        } else {
            item.join = FromItem::Other;
            ++i;
            while (i < where && (c.word(i, "JOIN") || c.word(i, "OUTER") || c.word(i, "LEFT") || c.word(i, "RIGHT") ||
                                 c.word(i, "FULL") || c.word(i, "INNER") || c.word(i, "NATURAL")))
                ++i;
        }
        if (i >= where)
            return {};
        if (c.other(i, u'(')) {
            i = closing(c, i) + 1;
        } else if (c.list[i].kind == Kind::Word && !keyword(c, i) && !c.other(i + 1, u'.') && !c.other(i + 1, u'(')) {
            item.table = c.at(i).toString();
            item.alias = item.table;
            ++i;
        } else {
            ++i; // a quoted or qualified name, a function: named, never cut nor split
        }
        if (c.word(i, "AS"))
            ++i;
        if (i < where && !keyword(c, i) && !startsJoin(c, i)) {
            if (c.list[i].kind == Kind::Word)
                item.alias = c.at(i).toString();
            else
                item.table.clear(); // a quoted alias: not matched by name here
            ++i;
        }
        while (i < where && !startsJoin(c, i)) {
            if (c.depth[i] == 0 && c.word(i, "ON") && item.on == 0)
                item.on = i;
            else if (c.depth[i] == 0 && (c.word(i, "USING") || c.word(i, "PLAN")))
                item.join = FromItem::Other;
            ++i;
        }
        item.end = i;
        if (item.on == 0)
            item.on = item.end;
        items.push_back(item);
    }
    return items;
}

bool sameName(QStringView a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The word at i names the alias, or a column of columns without an alias before it.
bool names(const Code& c, size_t i, const QString& alias, const QStringList& columns)
{
    if (c.list[i].kind != Kind::Word)
        return false;
    if (sameName(c.at(i), alias))
        return true;
    return !(i > 0 && c.other(i - 1, u'.')) && columns.contains(c.at(i).toString(), Qt::CaseInsensitive);
}

// The equalities "ALIAS.COL = <expression without ALIAS>" (either way round) of an ON condition
// [from, to), one per conjunct, every conjunct one of them when all is set: the columns, and for each
// the expression's range.
struct KeyMatch
{
    QStringList columns;
    std::vector<std::pair<size_t, size_t>> others;
    bool all = true; // every conjunct was such an equality
};

KeyMatch keyEqualities(const Code& c, size_t from, size_t to, const QString& alias, const QStringList& tableColumns)
{
    KeyMatch m;
    if (from < to && c.other(from, u'(') && closing(c, from) == to - 1) {
        ++from;
        --to;
    }
    if (from >= to)
        return {{}, {}, false};
    const int d = c.depth[from];
    for (const auto& [a, b] : split(c, from, to, d, "AND")) {
        size_t eq = b;
        bool plain = true;
        for (size_t i = a; i < b; ++i) {
            if (c.depth[i] != d)
                continue;
            if (c.word(i, "OR") || c.word(i, "NOT") || c.other(i, u'<') || c.other(i, u'>') || c.other(i, u'!'))
                plain = false;
            if (c.other(i, u'='))
                eq = eq == b ? i : b + 1;
        }
        bool found = false;
        if (plain && eq < b) {
            const auto column = [&](size_t x, size_t y) {
                return y == x + 3 && sameName(c.at(x), alias) && c.other(x + 1, u'.') && c.list[x + 2].kind == Kind::Word;
            };
            const auto free = [&](size_t x, size_t y) {
                if (x >= y)
                    return false;
                for (size_t k = x; k < y; ++k)
                    if (names(c, k, alias, tableColumns))
                        return false;
                return true;
            };
            if (column(a, eq) && free(eq + 1, b)) {
                m.columns << c.at(a + 2).toString();
                m.others.emplace_back(eq + 1, b);
                found = true;
            } else if (column(eq + 1, b) && free(a, eq)) {
                m.columns << c.at(eq + 3).toString();
                m.others.emplace_back(a, eq);
                found = true;
            }
        }
        if (!found)
            m.all = false;
    }
    return m;
}

} // namespace

QString countingText(const QString& text, const QStringList& columns, SqlDialect dialect, const Catalog& catalog,
                     const BoundString& bound)
{
    const QString whole = withoutFinalOrderBy(text, dialect);
    const Code c(whole, dialect);
    const size_t n = c.list.size();
    if (n == 0 || !c.word(0, "SELECT") || c.word(1, "DISTINCT") || c.word(1, "ALL") || c.word(1, "FIRST") ||
        c.word(1, "SKIP") || c.word(1, "TOP"))
        return whole;
    for (const char* w : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "FETCH", "ROWS",
                          "WINDOW", "ORDER", "FOR"})
        if (c.find(1, n, 0, w) != n)
            return whole;
    const size_t from = c.find(1, n, 0, "FROM");
    if (from == n)
        return whole;
    // The select list cut to the columns asked for; what is left out must not change the rows.
    QStringList kept;
    QStringList found;
    std::vector<bool> left(n, false); // tokens of the text the count sends
    for (size_t k = from; k < n; ++k)
        left[k] = true;
    for (size_t i = 1; i < from;) {
        size_t j = i;
        while (j < from && !(c.depth[j] == 0 && c.other(j, u',')))
            ++j;
        const QString name = c.itemName(i, j);
        if (!name.isEmpty() && columns.contains(name, Qt::CaseInsensitive) &&
            !found.contains(name, Qt::CaseInsensitive)) {
            kept << whole.mid(c.list[i].start, c.list[j - 1].start + c.list[j - 1].size - c.list[i].start);
            found << name;
            for (size_t k = i; k < j; ++k)
                left[k] = true;
        } else if (!plainExpression(c, i, j)) {
            return whole;
        }
        i = j + 1;
    }
    if (found.size() != columns.size())
        return whole;
    struct Edit
    {
        qsizetype start, end;
        QString with;
    };
    std::vector<Edit> edits; // character ranges left out or written anew
    const auto leaveOut = [&](size_t first, size_t last, const QString& with = QString()) {
        edits.push_back({c.list[first].start, c.list[last].start + c.list[last].size, with});
        for (size_t k = first; k <= last; ++k)
            left[k] = false;
    };
    const size_t where = std::min(c.find(from, n, 0, "WHERE"), n);
    // The conditions of the WHERE that hold for every row, given the parameters as bound.
    bool conjunctions = where < n && c.find(where, n, 0, "OR") == n && c.find(where, n, 0, "BETWEEN") == n;
    if (conjunctions && bound) {
        for (const auto& [a, b] : split(c, where + 1, n, 0, "AND")) {
            if (!(b > a + 2 && c.other(a, u'(') && closing(c, a) == b - 1))
                continue;
            for (const auto& [x, y] : split(c, a + 1, b - 1, 1, "OR"))
                if (x < y && alwaysTrue(c, x, y, bound)) {
                    leaveOut(a, b - 1, QStringLiteral("1 = 1"));
                    break;
                }
        }
    }
    // The one-row derived tables joined with CROSS JOIN whose alias nothing else names: without them
    // the join yields the same rows.
    const auto namedElsewhere = [&](size_t first, size_t last, const QString& alias, const QStringList& cols) {
        for (size_t k = 0; k < n; ++k)
            if (left[k] && (k < first || k > last) && names(c, k, alias, cols))
                return true;
        return false;
    };
    // Those the FROM starts with (written first so that a server reads them once), each with the CROSS
    // JOIN after it.
    for (size_t i = from + 1; i < where && c.other(i, u'(');) {
        const size_t close = closing(c, i);
        size_t alias = close + 1;
        if (c.word(alias, "AS"))
            ++alias;
        if (alias + 2 >= where || c.list[alias].kind != Kind::Word || !c.word(alias + 1, "CROSS") ||
            !c.word(alias + 2, "JOIN") || !oneRow(c, i, close) || namedElsewhere(i, alias, c.at(alias).toString(), {}))
            break;
        leaveOut(i, alias + 2);
        i = alias + 3;
    }
    for (size_t i = from; i + 2 < where; ++i) {
        if (!(left[i] && c.depth[i] == 0 && c.word(i, "CROSS") && c.word(i + 1, "JOIN") && c.other(i + 2, u'(')))
            continue;
        size_t close = i + 3;
        while (close < where && !(c.depth[close] == 0 && c.other(close, u')')))
            ++close;
        size_t alias = close + 1;
        if (c.word(alias, "AS"))
            ++alias;
        if (alias >= where || c.list[alias].kind != Kind::Word || !oneRow(c, i + 2, close))
            continue;
        if (namedElsewhere(i, alias, c.at(alias).toString(), {}))
            continue;
        leaveOut(i, alias);
        i = alias;
    }
    // The joins of a table on its key that nothing else names, the last first (a later one may name an
    // earlier one in its ON).
    std::vector<FromItem> items = fromItems(c, from, where);
    if (std::any_of(items.begin(), items.end(), [](const FromItem& i) { return i.join == FromItem::Other; }))
        items.clear(); // a RIGHT or FULL JOIN, a comma, USING: rows that are not the ones assumed here
    for (size_t k = items.size(); k-- > 1;) {
        const FromItem& item = items[k];
        if (item.table.isEmpty() || item.on >= item.end || !left[item.start] ||
            (item.join != FromItem::Left && item.join != FromItem::Inner))
            continue;
        const QStringList tableColumns = catalog.columns ? catalog.columns(item.table) : QStringList();
        if (tableColumns.isEmpty() || namedElsewhere(item.start, item.end - 1, item.alias, tableColumns))
            continue;
        const KeyMatch m = keyEqualities(c, item.on + 1, item.end, item.alias, tableColumns);
        bool cut = false;
        if (item.join == FromItem::Left) {
            cut = !m.columns.isEmpty() && catalog.unique && catalog.unique(item.table, m.columns);
        } else if (m.all && !m.columns.isEmpty() && catalog.references) {
            // Every equality against columns of one earlier table joined by JOIN (its rows never null), whose
            // foreign key references these columns.
            QStringList childColumns;
            QString child;
            for (const auto& [x, y] : m.others) {
                if (y != x + 3 || !c.other(x + 1, u'.') || c.list[x + 2].kind != Kind::Word)
                    break;
                const auto earlier = std::find_if(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(k),
                                                  [&, x = x](const FromItem& e) { return sameName(c.at(x), e.alias); });
                if (earlier == items.begin() + static_cast<std::ptrdiff_t>(k) || earlier->table.isEmpty() ||
                    (earlier->join != FromItem::First && earlier->join != FromItem::Inner &&
                     earlier->join != FromItem::Cross) ||
                    (!child.isEmpty() && child.compare(earlier->table, Qt::CaseInsensitive) != 0))
                    break;
                child = earlier->table;
                childColumns << c.at(x + 2).toString();
            }
            cut = childColumns.size() == m.columns.size() &&
                  catalog.references(child, childColumns, item.table, m.columns);
        }
        if (cut)
            leaveOut(item.start, item.end - 1);
    }
    QString out = QStringLiteral("SELECT ") + kept.join(QStringLiteral(", ")) + u'\n';
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    qsizetype pos = c.list[from].start;
    for (const Edit& e : edits) {
        out += QStringView(whole).mid(pos, e.start - pos);
        out += e.with;
        pos = e.end;
    }
    out += QStringView(whole).mid(pos);
    return out;
}

std::optional<Driving> drivingTable(const QString& text, SqlDialect dialect)
{
    const Code c(text, dialect);
    const size_t n = c.list.size();
    if (n == 0 || !c.word(0, "SELECT"))
        return std::nullopt;
    for (const char* w : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "FETCH", "ROWS",
                          "WINDOW", "ORDER", "FOR", "DISTINCT"})
        if (c.find(0, n, 0, w) != n)
            return std::nullopt;
    const size_t from = c.find(1, n, 0, "FROM");
    if (from == n)
        return std::nullopt;
    const std::vector<FromItem> items = fromItems(c, from, std::min(c.find(from, n, 0, "WHERE"), n));
    for (const FromItem& item : items)
        if (item.join == FromItem::Other)
            return std::nullopt;
    // One-row derived tables before it, each joined by CROSS JOIN, multiply no row.
    size_t first = 0;
    for (; first + 1 < items.size() && items[first + 1].join == FromItem::Cross; ++first) {
        const size_t open = items[first].start + (items[first].join == FromItem::Cross ? 2 : 0);
        if (!items[first].table.isEmpty() || !c.other(open, u'(') || !oneRow(c, open, closing(c, open)))
            break;
    }
    if (first == items.size() || items[first].table.isEmpty())
        return std::nullopt;
    return Driving{items[first].table, items[first].alias};
}

namespace {
// The conjuncts of [from, to): split at its ANDs where no OR stands beside them, a parenthesized one opened
// up the same way; false when one is empty.
bool conjuncts(const Code& c, size_t from, size_t to, std::vector<std::pair<size_t, size_t>>& out)
{
    if (from >= to)
        return false;
    const int d = c.depth[from];
    if (c.find(from, to, d, "OR") != to) {
        out.emplace_back(from, to);
        return true;
    }
    for (const auto& [a, b] : split(c, from, to, d, "AND")) {
        if (a >= b)
            return false;
        if (b > a + 2 && c.other(a, u'(') && closing(c, a) == b - 1) {
            if (!conjuncts(c, a + 1, b - 1, out))
                return false;
        } else {
            out.emplace_back(a, b);
        }
    }
    return true;
}

// [from, to) holds no subquery and names columns only as "ALIAS.COLUMN" of the aliases: a condition on
// those tables alone.
bool onlyOn(const Code& c, size_t from, size_t to, const QStringList& aliases)
{
    static const char* const syntax[] = {"AND", "OR", "NOT", "IN", "IS", "NULL", "LIKE", "CASE", "WHEN", "THEN",
                                         "ELSE", "END", "TRUE", "FALSE", "UNKNOWN", "STARTING", "WITH", "CONTAINING",
                                         "ESCAPE", "SIMILAR", "TO", "DISTINCT", "FROM", "FOR", "AS"};
    std::vector<bool> type(to - from, false); // the type of a CAST
    for (size_t i = from; i < to; ++i) {
        if (c.list[i].kind == Kind::Identifier || c.list[i].kind == Kind::Semicolon || c.word(i, "SELECT"))
            return false;
        if (c.word(i, "CAST") && c.other(i + 1, u'(')) {
            const size_t close = std::min(closing(c, i + 1), to);
            for (size_t k = c.find(i + 2, close, c.depth[i + 1] + 1, "AS"); k < close; ++k)
                type[k - from] = true;
        }
        if (c.list[i].kind != Kind::Word || type[i - from] || c.at(i).front().isDigit() ||
            (i > from && c.other(i - 1, u'.')) || c.other(i + 1, u'('))
            continue;
        if (c.other(i + 1, u'.')) {
            if (!aliases.contains(c.at(i).toString(), Qt::CaseInsensitive))
                return false;
            continue;
        }
        if (std::none_of(std::begin(syntax), std::end(syntax), [&](const char* w) { return c.word(i, w); }))
            return false; // a column without its table's name, or a word not known here
    }
    return true;
}

// A column named with its table's alias, "ALIAS.COLUMN", with "AS NAME" or "NAME" after it or not: the alias.
QString columnAlias(const Code& c, size_t from, size_t to)
{
    if (to < from + 3 || c.list[from].kind != Kind::Word || !c.other(from + 1, u'.') || c.list[from + 2].kind != Kind::Word)
        return {};
    const size_t rest = to - (from + 3);
    if (rest == 0 || (rest == 1 && c.list[to - 1].kind == Kind::Word && !c.word(to - 1, "AS")) ||
        (rest == 2 && c.word(from + 3, "AS") && c.list[to - 1].kind == Kind::Word))
        return c.at(from).toString();
    return {};
}
} // namespace

std::optional<QString> groupedJoinCount(const QString& text, const QString& name, SqlDialect dialect)
{
    const Code c(text, dialect);
    const size_t n = c.list.size();
    if (n == 0 || !c.word(0, "SELECT") || c.word(1, "DISTINCT") || c.word(1, "ALL") || c.word(1, "FIRST") ||
        c.word(1, "SKIP") || c.word(1, "TOP"))
        return std::nullopt;
    for (const char* w : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "FETCH", "ROWS",
                          "WINDOW", "ORDER", "FOR", "PLAN"})
        if (c.find(1, n, 0, w) != n)
            return std::nullopt;
    for (size_t i = 0; i < n; ++i)
        if (c.list[i].kind == Kind::Semicolon || c.list[i].kind == Kind::Placeholder || c.word(i, "BETWEEN"))
            return std::nullopt; // BETWEEN's AND is no conjunction
    const size_t from = c.find(1, n, 0, "FROM");
    if (from == n)
        return std::nullopt;
    const size_t where = std::min(c.find(from, n, 0, "WHERE"), n);
    const std::vector<FromItem> items = fromItems(c, from, where);
    if (items.size() < 2 ||
        std::any_of(items.begin(), items.end(), [](const FromItem& i) { return i.join == FromItem::Other; }))
        return std::nullopt;
    // The tables up to the last one the list names, and one table after them: with more, the rows of the
    // later ones would have to be joined before they are grouped, and that is the whole join again.
    QStringList aliases;
    for (const FromItem& item : items) {
        if (item.alias.isEmpty())
            return std::nullopt;
        aliases << item.alias;
    }
    for (qsizetype k = 0; k < aliases.size(); ++k)
        for (qsizetype m = k + 1; m < aliases.size(); ++m)
            if (sameName(aliases[k], aliases[m]))
                return std::nullopt;
    qsizetype named = -1;
    for (size_t i = 1; i < from;) {
        size_t j = i;
        while (j < from && !(c.depth[j] == 0 && c.other(j, u',')))
            ++j;
        const QString alias = columnAlias(c, i, j);
        const auto at = std::find_if(aliases.cbegin(), aliases.cend(), [&](const QString& a) { return sameName(a, alias); });
        if (alias.isEmpty() || at == aliases.cend())
            return std::nullopt;
        named = std::max(named, static_cast<qsizetype>(at - aliases.cbegin()));
        i = j + 1;
    }
    const FromItem& last = items.back();
    if (named + 2 != aliases.size() || last.table.isEmpty())
        return std::nullopt;
    aliases.removeLast();
    const auto piece = [&](size_t first, size_t end) { // the text of the tokens [first, end)
        return text.mid(c.list[first].start, c.list[end - 1].start + c.list[end - 1].size - c.list[first].start);
    };
    // Its ON: equalities of its columns with expressions of the first tables alone.
    if (last.join != FromItem::Inner || last.on >= last.end)
        return std::nullopt;
    const KeyMatch keys = keyEqualities(c, last.on + 1, last.end, last.alias, {});
    if (!keys.all || keys.columns.isEmpty())
        return std::nullopt;
    std::vector<std::pair<size_t, size_t>> conditions;
    if (where < n && !conjuncts(c, where + 1, n, conditions))
        return std::nullopt;
    QStringList outer, own;
    for (const auto& [a, b] : conditions) {
        if (onlyOn(c, a, b, aliases))
            outer << u'(' + piece(a, b) + u')';
        else if (onlyOn(c, a, b, {last.alias}))
            own << u'(' + piece(a, b) + u')';
        else
            return std::nullopt; // a condition on both sides: it would have to see each row of the join
    }
    size_t table = last.start;
    while (c.word(table, "JOIN") || c.word(table, "INNER"))
        ++table;
    const QString grouped = name + QStringLiteral("_G");
    QStringList columns, on;
    for (qsizetype k = 0; k < keys.columns.size(); ++k) {
        const auto& [a, b] = keys.others[static_cast<size_t>(k)];
        if (!onlyOn(c, a, b, aliases))
            return std::nullopt;
        const QString key = QStringLiteral("%1_K%2").arg(name).arg(k + 1);
        columns << last.alias + u'.' + keys.columns[k];
        on << QStringLiteral("%1.%2 = %3").arg(grouped, key, piece(a, b));
    }
    QStringList selected;
    for (qsizetype k = 0; k < columns.size(); ++k)
        selected << QStringLiteral("%1 AS %2_K%3").arg(columns[k], name).arg(k + 1);
    // Firebird reads an index in the grouping's order if it has one, a record at a time wherever it lies,
    // far slower than reading the table through and sorting its keys.
    QString out = QStringLiteral("SELECT ") + piece(1, from) + QStringLiteral(", %1.%2 AS %2\nFROM ").arg(grouped, name) +
                  piece(from + 1, items[items.size() - 2].end) + QStringLiteral("\n  JOIN (SELECT ") +
                  selected.join(QStringLiteral(", ")) + QStringLiteral(", COUNT(*) AS %1\n    FROM ").arg(name) +
                  piece(table, last.on) +
                  (own.isEmpty() ? QString() : QStringLiteral("\n    WHERE ") + own.join(QStringLiteral(" AND "))) +
                  QStringLiteral("\n    GROUP BY ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral("\n    PLAN SORT (%1 NATURAL)) %2 ON ").arg(last.alias, grouped) +
                  on.join(QStringLiteral(" AND "));
    if (!outer.isEmpty())
        out += QStringLiteral("\nWHERE ") + outer.join(QStringLiteral("\n  AND "));
    return out;
}

bool hasLeftJoin(const QString& text, SqlDialect dialect)
{
    const Code c(text, dialect);
    for (size_t i = 0; i + 1 < c.list.size(); ++i)
        if (c.depth[i] == 0 && c.word(i, "LEFT") && (c.word(i + 1, "JOIN") || c.word(i + 1, "OUTER")))
            return true;
    return false;
}

QString withCondition(const QString& text, const QString& condition, SqlDialect dialect)
{
    const Code c(text, dialect);
    const size_t n = c.list.size();
    const size_t where = c.find(0, n, 0, "WHERE");
    if (where == n)
        return text + QStringLiteral("\nWHERE ") + condition;
    const qsizetype at = c.list[where].start + c.list[where].size;
    return text.left(at) + QStringLiteral(" (") + text.mid(at) + QStringLiteral("\n) AND ") + condition;
}

} // namespace SqlText
