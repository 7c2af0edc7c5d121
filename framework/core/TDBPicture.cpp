/*
 * Splits a code picture once, in the constructor, into its runs of placeholders; level lengths are
 * then sums over those runs, while the edit mask is built from the whole picture.
 */
#include "TDBPicture.h"

namespace {
bool isPlaceholder(QChar c)
{
    return c == u'9' || c == u'A' || c == u'a';
}
} // namespace

TDBPicture::TDBPicture(const QString& picture) : m_picture(picture)
{
    QString level;
    for (const QChar c : picture) {
        if (isPlaceholder(c)) {
            level += c;
        } else if (!level.isEmpty()) {
            m_levels << level;
            level.clear();
        }
    }
    // The last run has no separator after it to store it.
    if (!level.isEmpty())
        m_levels << level;
}

int TDBPicture::TamAcNivel(const QString& level) const
{
    bool ok = false;
    const int n = level.trimmed().toInt(&ok);
    if (!ok || n < 1 || m_levels.isEmpty())
        return 0;
    const int count = std::min<int>(n, static_cast<int>(m_levels.size()));
    // For "99.99.999.9999" level 3 gives 2 separators + 2 + 2 + 3 = 9.
    int length = count - 1; // one separator between consecutive levels
    for (int i = 0; i < count; ++i)
        length += static_cast<int>(m_levels[i].size());
    return length;
}

QString TDBPicture::editMask() const
{
    if (m_picture.isEmpty())
        return {};
    QString mask;
    for (const QChar c : m_picture) {
        if (c == u'9')
            mask += u'9';
        else if (c == u'A' || c == u'a')
            mask += u'N';
        else
            mask += QStringLiteral("AaNnXx90DdHhBb#><!;[]{}\\").contains(c) ? QString(u'\\') + c : QString(c);
    }
    return mask + QStringLiteral(";_");
}
