#include "Consiste.h"

namespace Consiste {

bool EmptyString(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

QString Replicate(const QString& text, int count)
{
    return count > 0 ? text.repeated(count) : QString();
}

} // namespace Consiste
