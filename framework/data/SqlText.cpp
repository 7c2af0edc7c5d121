#include "SqlText.h"
#include "ExecuteBlock.h"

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

namespace {
thread_local quint64 lexedTexts = 0;
}

quint64 lexCount()
{
    return lexedTexts;
}

Lexed lex(const QString& sql, SqlDialect dialect)
{
    return Lexed{sql, dialect, tokens(sql, dialect)};
}

std::vector<Token> tokens(const QString& s, SqlDialect dialect)
{
    ++lexedTexts;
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
            i = push(Kind::BlockComment, i, blockCommentEnd(s, i, dialect == SqlDialect::PostgreSQL));
        } else if (c == u'\'') {
            i = push(Kind::Literal, i, quotedEnd(s, i, c));
        } else if (c == u'"') {
            i = push(Kind::Identifier, i, quotedEnd(s, i, c));
        } else if (dialect == SqlDialect::SQLite && c == u'`') {
            i = push(Kind::Identifier, i, quotedEnd(s, i, c));
        } else if (dialect == SqlDialect::SQLite && c == u'[') {
            const qsizetype j = s.indexOf(u']', i + 1);
            i = push(Kind::Identifier, i, j < 0 ? -1 : j + 1);
        } else if (dialect == SqlDialect::PostgreSQL && c == u'$' && !dollarTag(s, i).isEmpty()) {
            const QString tag = dollarTag(s, i);
            const qsizetype j = s.indexOf(tag, i + tag.size());
            i = push(Kind::Literal, i, j < 0 ? -1 : j + tag.size());
        } else if (wordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && wordChar(s[j]))
                ++j;
            const bool prefix = j == i + 1 && j < n && s[j] == u'\'';
            if (prefix && dialect == SqlDialect::PostgreSQL && (c == u'E' || c == u'e'))
                i = push(Kind::Literal, i, escapedEnd(s, j));
            else if (prefix && dialect == SqlDialect::Firebird && (c == u'Q' || c == u'q'))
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

namespace {
// Where a Firebird EXECUTE BLOCK's own variables start (a :NAME from there on is no parameter), or -1.
qsizetype ownVariablesFrom(const Lexed& lexed)
{
    return lexed.dialect == SqlDialect::Firebird ? ExecuteBlock::headerEnd(lexed.text, lexed.tokens) : -1;
}
} // namespace

QStringList parameterNames(const QString& sql, SqlDialect dialect)
{
    return parameterNames(lex(sql, dialect));
}

QStringList parameterNames(const Lexed& lexed)
{
    const QString& sql = lexed.text;
    QStringList names;
    const qsizetype own = ownVariablesFrom(lexed);
    for (const Token& t : lexed.tokens) {
        if (t.kind != Kind::Parameter || (own >= 0 && t.start >= own))
            continue;
        const QString name = sql.mid(t.start + 1, t.size - 1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

QString refusal(const QString& sql, SqlDialect dialect)
{
    return refusal(lex(sql, dialect));
}

QString refusal(const Lexed& lexed)
{
    const QString& sql = lexed.text;
    if (sql.contains(QChar(u'\0')))
        return QStringLiteral("o texto da consulta tem um caractere nulo.");
    const std::vector<Token>& list = lexed.tokens;
    // A block's ';' separate its own statements: its shape is checked whole after the tokens.
    const bool block = lexed.dialect == SqlDialect::Firebird && ExecuteBlock::starts(sql, list);
    bool first = !block, ended = false;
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
        if (t.kind == Kind::Semicolon && !block)
            ended = true;
    }
    if (first)
        return QStringLiteral("o texto da consulta está vazio.");
    return block ? ExecuteBlock::refusal(sql, list) : QString();
}

namespace {
// The text sent: comments dropped, odd literal forms written as standard ones, each parameter (its name
// recorded) written as place() gives it.
Bindable rebuilt(const Lexed& lexed, const std::function<QString(const Bindable&)>& place)
{
    const QString& sql = lexed.text;
    const SqlDialect dialect = lexed.dialect;
    Bindable b;
    b.text.reserve(sql.size());
    const std::vector<Token>& list = lexed.tokens;
    const qsizetype own = ownVariablesFrom(lexed);
    // A block's two first words written as the driver looks for them, or it rewrites the block's variables.
    bool opening = own >= 0;
    if (opening)
        b.text += ExecuteBlock::driverStart();
    for (const Token& t : list) {
        const QStringView piece = QStringView(sql).mid(t.start, t.size);
        if (opening) {
            opening = !(t.kind == Kind::Word && piece.compare(QLatin1String("BLOCK"), Qt::CaseInsensitive) == 0);
            continue;
        }
        if (t.kind == Kind::Parameter && own >= 0 && t.start >= own) {
            b.text += piece;
            continue;
        }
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
            if (dialect == SqlDialect::PostgreSQL && piece.startsWith(u'$')) {
                const qsizetype tag = piece.indexOf(u'$', 1) + 1;
                b.text += literalValue(piece.mid(tag, piece.size() - 2 * tag).toString());
            } else if (dialect == SqlDialect::Firebird && (piece.startsWith(u'q') || piece.startsWith(u'Q'))) {
                b.text += literalValue(piece.mid(3, piece.size() - 5).toString());
            } else if (dialect == SqlDialect::PostgreSQL && (piece.startsWith(u'e') || piece.startsWith(u'E'))) {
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

Bindable bindable(const QString& sql, SqlDialect dialect)
{
    return bindable(lex(sql, dialect));
}

Bindable bindable(const Lexed& lexed)
{
    return rebuilt(lexed, [dialect = lexed.dialect](const Bindable& b) {
        return dialect == SqlDialect::SQLite ? QStringLiteral(":P%1").arg(b.names.size()) : QStringLiteral("?");
    });
}

QString withLiterals(const QString& sql, SqlDialect dialect, const std::function<QString(const QString& name)>& literalOf)
{
    return withLiterals(lex(sql, dialect), literalOf);
}

QString withLiterals(const Lexed& lexed, const std::function<QString(const QString& name)>& literalOf)
{
    return rebuilt(lexed, [&](const Bindable& b) { return literalOf(b.names.back()); }).text;
}

} // namespace SqlText

namespace SqlText {

QString withoutFinalOrderBy(const QString& text, SqlDialect dialect)
{
    return withoutFinalOrderBy(lex(text, dialect));
}

QString withoutFinalOrderBy(const Lexed& lexed)
{
    const QString& text = lexed.text;
    const std::vector<Token>& list = lexed.tokens;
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
