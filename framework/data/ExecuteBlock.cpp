#include "ExecuteBlock.h"

#include <QStringList>

namespace ExecuteBlock {

namespace {

using Token = SqlText::Token;
using Kind = Token::Kind;

// The words a block that only reads never has, what each does. Checked on words only: literals,
// quoted identifiers and comments never count.
struct Denied
{
    const char* word;
    const char* does;
};

const Denied kDenied[] = {
    {"INSERT", "grava dados"},
    {"UPDATE", "grava dados"},
    {"DELETE", "apaga dados (também as sessões e os comandos de outros usuários, em MON$)"},
    {"MERGE", "grava dados"},
    {"EXECUTE", "executa outro comando (um texto, também em outro banco de dados, ou um procedimento)"},
    {"AUTONOMOUS", "abre uma transação própria, que grava por fora da consulta"},
    {"CREATE", "muda a estrutura do banco de dados"},
    {"ALTER", "muda a estrutura do banco de dados ou um gerador"},
    {"DROP", "muda a estrutura do banco de dados"},
    {"RECREATE", "muda a estrutura do banco de dados"},
    {"GRANT", "muda direitos de usuários"},
    {"REVOKE", "muda direitos de usuários"},
    {"COMMENT", "grava uma descrição no banco de dados"},
    {"SET", "muda um gerador ou uma configuração"},
    {"POST_EVENT", "envia um aviso a outras sessões"},
    {"COMMIT", "encerra a transação"},
    {"ROLLBACK", "encerra a transação"},
    {"SAVEPOINT", "marca a transação"},
};

// The tokens that count: no blanks, no comments.
std::vector<Token> significant(const std::vector<Token>& tokens)
{
    std::vector<Token> out;
    for (const Token& t : tokens)
        if (t.kind != Kind::Blank && t.kind != Kind::LineComment && t.kind != Kind::BlockComment)
            out.push_back(t);
    return out;
}

struct Code
{
    const QString& sql;
    std::vector<Token> list;

    QStringView at(size_t i) const { return QStringView(sql).mid(list[i].start, list[i].size); }
    bool word(size_t i, const char* w) const
    {
        return i < list.size() && list[i].kind == Kind::Word &&
               at(i).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool other(size_t i, char16_t c) const
    {
        return i < list.size() && list[i].kind == Kind::Other && sql[list[i].start] == c;
    }
    // The ')' that closes the '(' at open, or list.size().
    size_t closing(size_t open) const
    {
        int depth = 0;
        for (size_t i = open; i < list.size(); ++i) {
            if (other(i, u'('))
                ++depth;
            else if (other(i, u')') && --depth == 0)
                return i;
        }
        return list.size();
    }
};

QString notClosed()
{
    return QStringLiteral("um parêntese do cabeçalho do EXECUTE BLOCK não foi fechado.");
}

} // namespace

bool starts(const QString& sql, const std::vector<Token>& tokens)
{
    const Code c{sql, significant(tokens)};
    return c.word(0, "EXECUTE") && c.word(1, "BLOCK");
}

qsizetype headerEnd(const QString& sql, const std::vector<Token>& tokens)
{
    const Code c{sql, significant(tokens)};
    if (!c.word(0, "EXECUTE") || !c.word(1, "BLOCK"))
        return -1;
    if (!c.other(2, u'('))
        return c.list[1].start + c.list[1].size;
    const size_t close = c.closing(2);
    return close < c.list.size() ? c.list[close].start + 1 : sql.size();
}

QString refusal(const QString& sql, const std::vector<Token>& tokens)
{
    const Code c{sql, significant(tokens)};
    if (!c.word(0, "EXECUTE") || !c.word(1, "BLOCK"))
        return QStringLiteral("o texto não é um EXECUTE BLOCK.");
    const size_t n = c.list.size();
    size_t i = 2;
    // The header: "NAME type = :PARAM", separated by commas; a parameter nowhere else.
    if (c.other(i, u'(')) {
        const size_t close = c.closing(i);
        if (close == n)
            return notClosed();
        for (size_t k = i + 1; k < close; ++k) {
            if (c.list[k].kind == Kind::Parameter && !c.other(k - 1, u'='))
                return QStringLiteral("no cabeçalho do EXECUTE BLOCK um parâmetro :NOME só vem depois de '='.");
            if (c.other(k, u'=') && (k + 1 >= close || c.list[k + 1].kind != Kind::Parameter))
                return QStringLiteral("no cabeçalho do EXECUTE BLOCK cada '=' recebe um parâmetro :NOME.");
        }
        i = close + 1;
    }
    if (c.word(i, "RETURNS")) {
        if (!c.other(i + 1, u'('))
            return QStringLiteral("falta o '(' depois de RETURNS no EXECUTE BLOCK.");
        const size_t close = c.closing(i + 1);
        if (close == n)
            return notClosed();
        i = close + 1;
    }
    if (!c.word(i, "AS"))
        return QStringLiteral("falta AS antes do corpo do EXECUTE BLOCK.");
    ++i;
    // Variables and cursors only: a sub-routine would be a block of its own.
    while (c.word(i, "DECLARE")) {
        if (c.word(i + 1, "PROCEDURE") || c.word(i + 1, "FUNCTION"))
            return QStringLiteral("o EXECUTE BLOCK declara uma sub-rotina (DECLARE %1), o que não é aceito.")
                .arg(c.at(i + 1).toString().toUpper());
        int depth = 0;
        while (i < n && !(depth == 0 && c.list[i].kind == Kind::Semicolon)) {
            depth += c.other(i, u'(') ? 1 : c.other(i, u')') ? -1 : 0;
            ++i;
        }
        ++i;
    }
    if (!c.word(i, "BEGIN"))
        return QStringLiteral("o corpo do EXECUTE BLOCK deve ser um BEGIN ... END.");
    // CASE ... END inside expressions nests as BEGIN ... END does.
    int depth = 0;
    for (; i < n; ++i) {
        if (c.word(i, "BEGIN") || c.word(i, "CASE"))
            ++depth;
        else if (c.word(i, "END") && --depth == 0)
            break;
    }
    if (i == n)
        return QStringLiteral("falta o END que fecha o corpo do EXECUTE BLOCK.");
    ++i;
    if (i < n && c.list[i].kind == Kind::Semicolon)
        ++i;
    if (i < n)
        return QStringLiteral("o texto tem mais de um comando: depois do END do EXECUTE BLOCK só pode haver "
                              "um ';', espaços e comentários.");
    for (i = 2; i < n; ++i) {
        if (c.list[i].kind != Kind::Word)
            continue;
        for (const Denied& d : kDenied) {
            if (!c.word(i, d.word) || (c.word(i, "SET") && c.word(i - 1, "CHARACTER")))
                continue;
            QString what = c.at(i).toString().toUpper();
            if (c.word(i, "EXECUTE") && i + 1 < n && c.list[i + 1].kind == Kind::Word)
                what += u' ' + c.at(i + 1).toString().toUpper();
            return QStringLiteral("o EXECUTE BLOCK tem %1, que %2. Uma consulta só pode ler.")
                .arg(what, QString::fromUtf8(d.does));
        }
    }
    return QString();
}

QString driverStart()
{
    return QStringLiteral("EXECUTE BLOCK");
}

} // namespace ExecuteBlock
