#include "SearchText.h"

#include <array>

namespace SearchText {

namespace {

QString slowFold(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

// Latin-1 letters fold one by one (no mark of the range combines with its neighbour), so the fold
// of each is worked out once: names of Portuguese products and people fold without normalizing.
const std::array<QString, 256>& latin1()
{
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> t;
        for (int c = 0; c < 256; ++c)
            t[static_cast<size_t>(c)] = slowFold(QString(QChar(c)));
        return t;
    }();
    return table;
}

} // namespace

QString fold(const QString& text)
{
    bool ascii = true, narrow = true;
    for (const QChar c : text) {
        ascii = ascii && c.unicode() < 0x80;
        narrow = narrow && c.unicode() < 0x100;
    }
    if (ascii) // most codes and names: no decomposition needed
        return text.toCaseFolded();
    if (!narrow)
        return slowFold(text);
    const auto& table = latin1();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out += QChar(c.unicode() >= u'A' && c.unicode() <= u'Z' ? c.unicode() + 32 : c.unicode());
        else
            out += table[c.unicode()];
    }
    return out;
}

} // namespace SearchText
