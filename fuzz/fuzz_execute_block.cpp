// Firebird's EXECUTE BLOCK check on any text: a block it lets run has no word that writes, and the text
// sent to the driver holds the very words it checked, so that nothing it took for a comment or a
// literal reaches the server as code.
#include "data/ExecuteBlock.h"
#include "data/SqlText.h"

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

QStringList words(const QString& sql)
{
    QStringList out;
    for (const SqlText::Token& t : SqlText::tokens(sql, SqlDialect::Firebird))
        if (t.kind == SqlText::Token::Kind::Word)
            out << sql.mid(t.start, t.size).toUpper();
    return out;
}

const char* const kWrites[] = {"INSERT",  "UPDATE",     "DELETE", "MERGE",    "EXECUTE",  "AUTONOMOUS",
                               "CREATE",  "ALTER",      "DROP",   "RECREATE", "GRANT",    "REVOKE",
                               "COMMENT", "POST_EVENT", "COMMIT", "ROLLBACK", "SAVEPOINT"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SqlText::Lexed lexed = SqlText::lex(sql, SqlDialect::Firebird);
    const bool block = ExecuteBlock::starts(sql, lexed.tokens);
    const qsizetype header = ExecuteBlock::headerEnd(sql, lexed.tokens);
    require(block == (header >= 0) && header <= sql.size());
    if (!block || !SqlText::refusal(lexed).isEmpty())
        return 0;
    const QStringList checked = words(sql);
    for (qsizetype i = 1; i < checked.size(); ++i) {
        for (const char* w : kWrites)
            require(checked[i] != QLatin1String(w));
        require(checked[i] != QLatin1String("SET") || checked[i - 1] == QLatin1String("CHARACTER"));
    }
    const SqlText::Bindable sent = SqlText::bindable(lexed);
    require(sent.text.startsWith(ExecuteBlock::driverStart()));
    require(words(sent.text) == checked);
    const QStringList names = SqlText::parameterNames(lexed);
    for (const QString& n : sent.names)
        require(names.contains(n, Qt::CaseInsensitive));
    return 0;
}
