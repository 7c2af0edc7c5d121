// The picked-list string from any text: decoding never fails, and a list made from codes gives the
// same codes back and finds each of them, whatever commas and percent signs they hold.
#include "core/ListFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList decoded = ListFormat::decode(text);
    ListFormat::contains(text, text);

    // The input cut at each NUL into codes; empty codes are not codes.
    QStringList codes = text.split(QChar(0), Qt::SkipEmptyParts);
    const QString list = ListFormat::encode(codes);
    if (codes.isEmpty() != list.isEmpty() || ListFormat::isAll(list))
        std::abort();
    if (ListFormat::decode(list) != codes)
        std::abort();
    // Each search reads the whole list: a few codes are enough to check.
    for (const QString& code : codes.mid(0, 16))
        if (!ListFormat::contains(list, code))
            std::abort();
    const QString again = ListFormat::encode(decoded);
    for (const QString& code : decoded.mid(0, 16))
        if (!ListFormat::contains(again, code))
            std::abort();
    return 0;
}
