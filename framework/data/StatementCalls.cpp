#include "StatementCalls.h"
#include "SqlFetch.h"
#include "Statement.h"
#include "core/Errors.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <vector>

namespace StatementCalls {

namespace {

using Kind = SqlText::Token::Kind;

bool significant(const SqlText::Token& t)
{
    return t.kind != Kind::Blank && t.kind != Kind::LineComment && t.kind != Kind::BlockComment;
}

// The name a word or quoted identifier gives, as the database reads it: a quoted one as written (its
// quotes off, a doubled quote one quote), a word folded as the database folds it (PostgreSQL lowers ASCII
// letters only and cuts a name at 63 bytes; the others: upper case).
QString nameOf(const QString& sql, const SqlText::Token& t, SqlDialect dialect)
{
    QString piece = sql.mid(t.start, t.size);
    if (t.kind == Kind::Identifier && piece.size() >= 2) {
        const QChar close = piece.back();
        piece = piece.mid(1, piece.size() - 2);
        if (close != u']')
            piece.replace(QString(2, close), QString(close));
    } else if (dialect == SqlDialect::PostgreSQL) {
        for (QChar& c : piece)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
    } else {
        piece = piece.toUpper();
    }
    if (dialect == SqlDialect::PostgreSQL) {
        while (piece.toUtf8().size() > 63)
            piece.chop(piece.size() >= 2 && piece.back().isLowSurrogate() ? 2 : 1);
    }
    return piece;
}

bool isOther(const QString& sql, const SqlText::Token* t, QChar c)
{
    return t && t->kind == Kind::Other && t->size == 1 && sql[t->start] == c;
}

bool isWord(const QString& sql, const SqlText::Token* t, const char* word)
{
    return t && t->kind == Kind::Word &&
           QStringView(sql).mid(t->start, t->size).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// What the built-in functions no reading statement needs do, per dialect.
struct Denied
{
    const char* name;
    const char* does;
};

const std::vector<Denied>& deniedOn(SqlDialect dialect)
{
    static const std::vector<Denied> none;
    static const std::vector<Denied> firebird = {
        {"RDB$SET_CONTEXT", "grava uma variável de contexto da sessão ou da transação"},
        {"GEN_ID", "avança um gerador"},
    };
    static const std::vector<Denied> sqlite = {
        {"load_extension", "carrega uma biblioteca no programa"},
    };
    switch (dialect) {
    case SqlDialect::Firebird:
        return firebird;
    case SqlDialect::SQLite:
        return sqlite;
    default:
        return none;
    }
}

QString refused(const QString& name, const QString& does)
{
    return QStringLiteral("a consulta chama %1, que %2. Uma consulta só pode ler.").arg(name, does);
}

// The one name of the catalogue's answer, or empty; a failed read throws. Each name is a literal or a
// bound text of any length (the catalogue's own column type would refuse a longer one).
QString firstFound(QSqlDatabase& db, const QString& connectionName, const QString& what, const QString& sql,
                   const QStringList& names, bool literals)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString marks;
    if (literals) {
        // As every value reaches PostgreSQL here (ReadOnlySql): the driver's quoting, in one round trip.
        for (const QString& n : names) {
            QSqlField field{QString(), QMetaType(QMetaType::QString)};
            field.setValue(n);
            marks += (marks.isEmpty() ? QString() : QStringLiteral(", ")) + db.driver()->formatValue(field);
        }
        if (!q.exec(sql.arg(marks)))
            SqlFetch::fail(q, what, connectionName);
    } else {
        for (qsizetype i = 0; i < names.size(); ++i)
            marks += (i == 0 ? QString() : QStringLiteral(", ")) + QStringLiteral("CAST(? AS VARCHAR(8191))");
        if (!q.prepare(sql.arg(marks)))
            SqlFetch::fail(q, what, connectionName);
        for (const QString& n : names)
            q.addBindValue(n);
        if (!q.exec())
            SqlFetch::fail(q, what, connectionName);
    }
    const bool found = SqlFetch::next(q, what, connectionName);
    return found ? q.value(0).toString().trimmed() : QString();
}

} // namespace

QStringList calledNames(const QString& sql, SqlDialect dialect)
{
    return calledNames(SqlText::lex(sql, dialect));
}

QStringList calledNames(const SqlText::Lexed& lexed)
{
    const QString& sql = lexed.text;
    const SqlDialect dialect = lexed.dialect;
    std::vector<SqlText::Token> list;
    for (const SqlText::Token& t : lexed.tokens)
        if (significant(t))
            list.push_back(t);
    QStringList names;
    for (size_t i = 0; i < list.size(); ++i) {
        const SqlText::Token& t = list[i];
        if (t.kind != Kind::Identifier && !(t.kind == Kind::Word && !sql[t.start].isDigit()))
            continue;
        const bool called = isOther(sql, i + 1 < list.size() ? &list[i + 1] : nullptr, u'(');
        const bool attribute = isOther(sql, i > 0 ? &list[i - 1] : nullptr, u'.');
        if (!called && !attribute)
            continue;
        const QString name = nameOf(sql, t, dialect);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

QString textRefusal(const QString& sql, SqlDialect dialect)
{
    return textRefusal(SqlText::lex(sql, dialect));
}

QString textRefusal(const SqlText::Lexed& lexed)
{
    const QString& sql = lexed.text;
    const SqlDialect dialect = lexed.dialect;
    const std::vector<SqlText::Token>& all = lexed.tokens;
    std::vector<const SqlText::Token*> list;
    for (const SqlText::Token& t : all)
        if (significant(t))
            list.push_back(&t);
    const auto at = [&](size_t i) { return i < list.size() ? list[i] : nullptr; };
    for (size_t i = 0; i < list.size(); ++i) {
        // U&"d\0061ta" is the name "data" to PostgreSQL: no name the check reads may differ from the
        // server's.
        if (dialect == SqlDialect::PostgreSQL && isWord(sql, at(i), "U") &&
            isOther(sql, at(i + 1), u'&') && at(i + 2) && at(i + 2)->kind == Kind::Identifier &&
            at(i + 1)->start == at(i)->start + 1 && at(i + 2)->start == at(i + 1)->start + 1)
            return QStringLiteral(
                "a consulta escreve um nome com U&\"...\", que esconde o nome que o banco de "
                "dados lê. Escreva o nome por extenso.");
        if (dialect == SqlDialect::Firebird) {
            if (isWord(sql, at(i), "WITH") && isWord(sql, at(i + 1), "LOCK"))
                return QStringLiteral(
                    "a consulta pede WITH LOCK, que bloqueia as linhas lidas para as outras "
                    "sessões. Uma consulta só pode ler.");
            if (isWord(sql, at(i), "NEXT") && isWord(sql, at(i + 1), "VALUE") &&
                isWord(sql, at(i + 2), "FOR"))
                return refused(QStringLiteral("NEXT VALUE FOR"), QStringLiteral("avança um gerador"));
        }
    }
    const QStringList names = calledNames(lexed);
    for (const Denied& d : deniedOn(dialect))
        if (names.contains(QLatin1String(d.name), Qt::CaseInsensitive))
            return refused(QLatin1String(d.name), QString::fromUtf8(d.does));
    return QString();
}

void check(const QString& connectionName, const QString& what, const SqlText::Lexed& lexed)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const SqlDialect dialect = lexed.dialect;
    if (const QString why = textRefusal(lexed); !why.isEmpty())
        throw EUserError(Statement::errorText(connectionName, what, why));
    const QStringList names = calledNames(lexed);
    if (names.isEmpty())
        return;
    if (dialect == SqlDialect::PostgreSQL) {
        // PostgreSQL's own promise: a function that changes anything, or whose result may change within a
        // statement, is VOLATILE; every system function that ends, cancels or signals a session, locks,
        // notifies, sleeps, touches large objects, server files or settings, or runs a query given as text
        // (query_to_xml, ts_stat) is one. Every overload of the name counts, in any schema: which one the
        // server would pick is not asked; names compare as the server resolves them. Only the clock and
        // random numbers are read by volatile ones.
        const QString found = firstFound(
            db, connectionName, what,
            QStringLiteral("SELECT p.proname FROM pg_catalog.pg_proc p WHERE p.provolatile = 'v'"
                           " AND p.proname IN (%1)"
                           " AND NOT (p.pronamespace = 'pg_catalog'::regnamespace AND p.proname IN ('random',"
                           " 'clock_timestamp', 'timeofday', 'gen_random_uuid', 'bernoulli', 'system'))"
                           " ORDER BY 1 LIMIT 1"),
            names, true);
        if (!found.isEmpty())
            throw EUserError(Statement::errorText(
                connectionName, what,
                refused(found,
                        QStringLiteral("faz mais que ler (pode encerrar ou cancelar outras sessões, "
                                       "bloquear, notificar, esperar, gravar ou mudar configurações)"))));
    } else if (dialect == SqlDialect::Firebird) {
        // A UDF or UDR runs a library's code in the server, past what the rights can tell.
        const QString found =
            firstFound(db, connectionName, what,
                       QStringLiteral("SELECT FIRST 1 TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS"
                                      " WHERE (RDB$MODULE_NAME IS NOT NULL OR RDB$ENGINE_NAME IS NOT NULL)"
                                      " AND TRIM(RDB$FUNCTION_NAME) IN (%1)"),
                       names, false);
        if (!found.isEmpty())
            throw EUserError(Statement::errorText(
                connectionName, what,
                refused(found,
                        QStringLiteral("é uma função externa (UDF ou UDR) do banco de dados, cujo efeito "
                                       "o sistema não tem como verificar"))));
    }
}

} // namespace StatementCalls
