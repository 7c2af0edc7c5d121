#include "SqlText.h"
#include "Dialect.h"

#include <algorithm>

namespace SqlText {

namespace {

using Kind = Token::Kind;

bool wordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The end of a quoted run opened at start by quote (doubled quote: one quote inside), or -1.
qsizetype quotedEnd(const QString& s, qsizetype start, QChar quote)
{
    for (qsizetype i = start + 1; i < s.size(); ++i) {
        if (s[i] != quote)
            continue;
        if (i + 1 < s.size() && s[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// PostgreSQL's E'...': a backslash escapes the character after it.
qsizetype escapedEnd(const QString& s, qsizetype quote)
{
    for (qsizetype i = quote + 1; i < s.size(); ++i) {
        if (s[i] == u'\\') {
            ++i;
        } else if (s[i] == u'\'') {
            if (i + 1 < s.size() && s[i + 1] == u'\'') {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return -1;
}

// Firebird's q'<delimiter>...<closing delimiter>''.
qsizetype alternativeEnd(const QString& s, qsizetype quote)
{
    if (quote + 1 >= s.size() || s[quote + 1].isSpace())
        return -1;
    const QChar open = s[quote + 1];
    const QChar close = open == u'('   ? u')'
                        : open == u'{' ? u'}'
                        : open == u'[' ? u']'
                        : open == u'<' ? u'>'
                                       : open;
    for (qsizetype i = quote + 2; i + 1 < s.size(); ++i)
        if (s[i] == close && s[i + 1] == u'\'')
            return i + 2;
    return -1;
}

// PostgreSQL's $tag$ at i (the tag may be empty), or an empty string.
QString dollarTag(const QString& s, qsizetype i)
{
    qsizetype j = i + 1;
    if (j < s.size() && wordStart(s[j]))
        while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_'))
            ++j;
    if (j < s.size() && s[j] == u'$')
        return s.mid(i, j - i + 1);
    return QString();
}

// The end of a block comment opened at start; PostgreSQL nests them.
qsizetype blockCommentEnd(const QString& s, qsizetype start, bool nests)
{
    int depth = 1;
    for (qsizetype i = start + 2; i + 1 < s.size(); ++i) {
        if (s[i] == u'*' && s[i + 1] == u'/') {
            if (--depth == 0)
                return i + 2;
            ++i;
        } else if (nests && s[i] == u'/' && s[i + 1] == u'*') {
            ++depth;
            ++i;
        }
    }
    return -1;
}

QString literalValue(const QString& text)
{
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

} // namespace

Dialect dialectOf(const QString& driverName)
{
    switch (::Dialect::ofDriver(driverName).engine) {
    case ::Dialect::Engine::SQLite:
        return Dialect::SQLite;
    case ::Dialect::Engine::Firebird:
        return Dialect::Firebird;
    case ::Dialect::Engine::PostgreSQL:
        return Dialect::PostgreSQL;
    default:
        return Dialect::Standard;
    }
}

std::vector<Token> tokens(const QString& s, Dialect dialect)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    const auto push = [&](Kind kind, qsizetype start, qsizetype end) {
        const bool closed = end >= 0;
        out.push_back(Token{kind, start, (closed ? end : n) - start, closed});
        return closed ? end : n;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isSpace()) {
            qsizetype j = i + 1;
            while (j < n && s[j].isSpace())
                ++j;
            i = push(Kind::Blank, i, j);
        } else if (c == u'-' && next == u'-') {
            qsizetype j = s.indexOf(u'\n', i);
            i = push(Kind::LineComment, i, j < 0 ? n : j);
        } else if (c == u'/' && next == u'*') {
            i = push(Kind::BlockComment, i, blockCommentEnd(s, i, dialect == Dialect::PostgreSQL));
        } else if (c == u'\'') {
            i = push(Kind::Literal, i, quotedEnd(s, i, c));
        } else if (c == u'"') {
            i = push(Kind::Identifier, i, quotedEnd(s, i, c));
        } else if (dialect == Dialect::SQLite && c == u'`') {
            i = push(Kind::Identifier, i, quotedEnd(s, i, c));
        } else if (dialect == Dialect::SQLite && c == u'[') {
            const qsizetype j = s.indexOf(u']', i + 1);
            i = push(Kind::Identifier, i, j < 0 ? -1 : j + 1);
        } else if (dialect == Dialect::PostgreSQL && c == u'$' && !dollarTag(s, i).isEmpty()) {
            const QString tag = dollarTag(s, i);
            const qsizetype j = s.indexOf(tag, i + tag.size());
            i = push(Kind::Literal, i, j < 0 ? -1 : j + tag.size());
        } else if (wordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && wordChar(s[j]))
                ++j;
            const bool prefix = j == i + 1 && j < n && s[j] == u'\'';
            if (prefix && dialect == Dialect::PostgreSQL && (c == u'E' || c == u'e'))
                i = push(Kind::Literal, i, escapedEnd(s, j));
            else if (prefix && dialect == Dialect::Firebird && (c == u'Q' || c == u'q'))
                i = push(Kind::Literal, i, alternativeEnd(s, j));
            else
                i = push(Kind::Word, i, j);
        } else if (c.isDigit()) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'.' || s[j] == u'_'))
                ++j;
            i = push(Kind::Word, i, j);
        } else if (c == u':' && next == u':') {
            i = push(Kind::Other, i, i + 2);
        } else if (c == u':' && wordStart(next)) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            i = push(Kind::Parameter, i, j);
        } else if (c == u'?') {
            i = push(Kind::Placeholder, i, i + 1);
        } else if (c == u';') {
            i = push(Kind::Semicolon, i, i + 1);
        } else {
            i = push(Kind::Other, i, i + 1);
        }
    }
    return out;
}

QStringList parameterNames(const QString& sql, Dialect dialect)
{
    QStringList names;
    for (const Token& t : tokens(sql, dialect)) {
        if (t.kind != Kind::Parameter)
            continue;
        const QString name = sql.mid(t.start + 1, t.size - 1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

QString refusal(const QString& sql, Dialect dialect)
{
    if (sql.contains(QChar(u'\0')))
        return QStringLiteral("o texto da consulta tem um caractere nulo.");
    const std::vector<Token> list = tokens(sql, dialect);
    bool first = true, ended = false;
    for (const Token& t : list) {
        if (!t.closed)
            return t.kind == Kind::BlockComment
                       ? QStringLiteral("um comentário /* não foi fechado.")
                       : QStringLiteral("um literal ou identificador entre aspas não foi fechado.");
        if (t.kind == Kind::Blank || t.kind == Kind::LineComment || t.kind == Kind::BlockComment)
            continue;
        if (ended)
            return QStringLiteral("o texto tem mais de um comando: depois de um ';' só pode haver espaços e "
                                  "comentários.");
        if (first) {
            const QString word = sql.mid(t.start, t.size).toUpper();
            if (t.kind != Kind::Word || (word != QLatin1String("SELECT") && word != QLatin1String("WITH")))
                return QStringLiteral(
                    "a consulta não é somente de leitura (ela deve começar por SELECT ou WITH).");
            first = false;
        }
        if (t.kind == Kind::Placeholder)
            return QStringLiteral("'?' fora de um literal não é aceito: os parâmetros são escritos :NOME.");
        if (t.kind == Kind::Semicolon)
            ended = true;
    }
    if (first)
        return QStringLiteral("o texto da consulta está vazio.");
    return QString();
}

namespace {
// The text sent: comments dropped, odd literal forms written as standard ones, each parameter (its name
// recorded) written as place() gives it.
Bindable rebuilt(const QString& sql, Dialect dialect, const std::function<QString(const Bindable&)>& place)
{
    Bindable b;
    b.text.reserve(sql.size());
    for (const Token& t : tokens(sql, dialect)) {
        const QStringView piece = QStringView(sql).mid(t.start, t.size);
        switch (t.kind) {
        case Kind::LineComment:
            break;
        case Kind::BlockComment:
            b.text += u' ';
            break;
        case Kind::Parameter:
            b.names << piece.mid(1).toString();
            b.text += place(b);
            break;
        case Kind::Literal:
            if (dialect == Dialect::PostgreSQL && piece.startsWith(u'$')) {
                const qsizetype tag = piece.indexOf(u'$', 1) + 1;
                b.text += literalValue(piece.mid(tag, piece.size() - 2 * tag).toString());
            } else if (dialect == Dialect::Firebird && (piece.startsWith(u'q') || piece.startsWith(u'Q'))) {
                b.text += literalValue(piece.mid(3, piece.size() - 5).toString());
            } else if (dialect == Dialect::PostgreSQL && (piece.startsWith(u'e') || piece.startsWith(u'E'))) {
                // The same value, with every quote doubled instead of escaped: placeholder scans that only
                // know doubled quotes then see the literal end where the server does.
                QString out = QStringLiteral("E'");
                for (qsizetype i = 2; i + 1 < piece.size(); ++i) {
                    if (piece[i] == u'\\' && i + 2 < piece.size()) {
                        out += piece[i + 1] == u'\'' ? QStringLiteral("''") : piece.mid(i, 2).toString();
                        ++i;
                    } else {
                        out += piece[i];
                    }
                }
                b.text += out + u'\'';
            } else {
                b.text += piece;
            }
            break;
        default:
            b.text += piece;
            break;
        }
    }
    return b;
}
} // namespace

Bindable bindable(const QString& sql, Dialect dialect)
{
    return rebuilt(sql, dialect, [dialect](const Bindable& b) {
        return dialect == Dialect::SQLite ? QStringLiteral(":P%1").arg(b.names.size()) : QStringLiteral("?");
    });
}

QString withLiterals(const QString& sql, Dialect dialect, const std::function<QString(const QString& name)>& literalOf)
{
    return rebuilt(sql, dialect, [&](const Bindable& b) { return literalOf(b.names.back()); }).text;
}

} // namespace SqlText

namespace SqlText {

QString withoutFinalOrderBy(const QString& text, Dialect dialect)
{
    const std::vector<Token> list = tokens(text, dialect);
    const auto word = [&](const Token& t, const char* w) {
        return t.kind == Kind::Word && QStringView(text).mid(t.start, t.size).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    const auto blank = [](const Token& t) {
        return t.kind == Kind::Blank || t.kind == Kind::LineComment || t.kind == Kind::BlockComment;
    };
    int depth = 0;
    qsizetype cut = -1;
    qsizetype end = text.size();
    bool limited = false; // a row limit after the ORDER BY depends on it: the order then stays
    for (size_t i = 0; i < list.size(); ++i) {
        const Token& t = list[i];
        if (t.kind == Kind::Other && text[t.start] == u'(') {
            ++depth;
        } else if (t.kind == Kind::Other && text[t.start] == u')') {
            --depth;
        } else if (depth == 0 && t.kind == Kind::Semicolon) {
            end = t.start;
            break;
        } else if (depth == 0 && word(t, "ORDER")) {
            size_t j = i + 1;
            while (j < list.size() && blank(list[j]))
                ++j;
            if (j < list.size() && word(list[j], "BY")) {
                cut = t.start;
                limited = false;
            }
        } else if (depth == 0 && cut >= 0 &&
                   (word(t, "LIMIT") || word(t, "OFFSET") || word(t, "FETCH") || word(t, "ROWS") || word(t, "FOR"))) {
            limited = true;
        }
    }
    return text.left(cut < 0 || limited ? end : cut);
}

} // namespace SqlText

namespace SqlText {

namespace {

// A statement's tokens without blanks and comments, with the depth of parentheses each stands at.
struct Code
{
    const QString& text;
    std::vector<Token> list;
    std::vector<int> depth;

    Code(const QString& t, Dialect dialect) : text(t)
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
                                        "AND", "OR", "NOT", "IN"};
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

} // namespace

QString countingText(const QString& text, const QStringList& columns, Dialect dialect)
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
    // The one-row derived tables joined with CROSS JOIN whose alias nothing else names: without them
    // the join yields the same rows.
    const size_t where = std::min(c.find(from, n, 0, "WHERE"), n);
    std::vector<std::pair<qsizetype, qsizetype>> cut; // character ranges left out
    for (size_t i = from; i + 2 < where; ++i) {
        if (!(c.depth[i] == 0 && c.word(i, "CROSS") && c.word(i + 1, "JOIN") && c.other(i + 2, u'(')))
            continue;
        size_t close = i + 3;
        while (close < where && !(c.depth[close] == 0 && c.other(close, u')')))
            ++close;
        size_t alias = close + 1;
        if (c.word(alias, "AS"))
            ++alias;
        if (alias >= where || c.list[alias].kind != Kind::Word || !oneRow(c, i + 2, close))
            continue;
        bool named = false;
        for (size_t k = 0; k < n && !named; ++k)
            named = left[k] && (k < i || k > alias) && c.list[k].kind == Kind::Word &&
                    c.at(k).compare(c.at(alias), Qt::CaseInsensitive) == 0;
        if (named)
            continue;
        cut.emplace_back(c.list[i].start, c.list[alias].start + c.list[alias].size);
        for (size_t k = i; k <= alias; ++k)
            left[k] = false;
        i = alias;
    }
    QString out = QStringLiteral("SELECT ") + kept.join(QStringLiteral(", ")) + u'\n';
    qsizetype pos = c.list[from].start;
    for (const auto& [start, end] : cut) {
        out += QStringView(whole).mid(pos, start - pos);
        pos = end;
    }
    out += QStringView(whole).mid(pos);
    return out;
}

} // namespace SqlText
