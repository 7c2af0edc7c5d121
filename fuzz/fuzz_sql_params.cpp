// The SQL lexer on any text, in every dialect: tokens cover the text exactly, the parameters found are
// the ones rewritten, and a rewritten text that may run holds no parameter or comment of its own.
#include "data/SqlText.h"
#include "data/TParams.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (SqlDialect d : {SqlDialect::Standard, SqlDialect::SQLite, SqlDialect::Firebird, SqlDialect::PostgreSQL}) {
        qsizetype at = 0;
        for (const SqlText::Token& t : SqlText::tokens(sql, d)) {
            if (t.start != at || t.size <= 0)
                std::abort();
            at += t.size;
        }
        if (at != sql.size())
            std::abort();
        const QStringList names = TParams::parseNames(sql, d);
        const SqlText::Bindable b = SqlText::bindable(sql, d);
        for (const QString& n : b.names)
            if (!names.contains(n, Qt::CaseInsensitive))
                std::abort();
        if (!SqlText::refusal(sql, d).isEmpty())
            continue;
        int placeholders = 0;
        for (const SqlText::Token& t : SqlText::tokens(b.text, d)) {
            if (t.kind == SqlText::Token::Kind::LineComment || t.kind == SqlText::Token::Kind::BlockComment)
                std::abort();
            if (t.kind == SqlText::Token::Kind::Placeholder || t.kind == SqlText::Token::Kind::Parameter)
                ++placeholders;
        }
        if (placeholders != b.names.size())
            std::abort();
    }
    return 0;
}
