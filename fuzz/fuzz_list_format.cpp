// The picked-list string from any text: decoding never fails, and a list made from codes gives the
// same codes back and finds each of them, whatever commas and percent signs they hold.
#include "services/ListFormat.h"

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
    for (const QString& code : codes)
        if (!ListFormat::contains(list, code))
            std::abort();
    for (const QString& code : decoded)
        if (!ListFormat::contains(ListFormat::encode(decoded), code))
            std::abort();
    return 0;
}
