#include "Consiste.h"
#include "Dialogs.h"
#include "Errors.h"

namespace Consiste {

bool EmptyString(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

void MensErro(const QString& text, bool abort)
{
    Dialogs::service().showError(text);
    if (abort)
        throw EAbort();
}

QString Replicate(const QString& text, int count)
{
    return count > 0 ? text.repeated(count) : QString();
}

} // namespace Consiste
