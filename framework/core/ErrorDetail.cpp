#include "core/Errors.h"

namespace ErrorDetail {

namespace {
const QString kMark = QStringLiteral("\n\nDetalhe: ");
}

QString join(const QString& sentence, const QString& detail)
{
    const QString d = detail.trimmed();
    return d.isEmpty() ? sentence : sentence + kMark + d;
}

Parts split(const QString& text)
{
    const qsizetype at = text.indexOf(kMark);
    if (at < 0)
        return {text, QString()};
    return {text.left(at), text.mid(at + kMark.size())};
}

} // namespace ErrorDetail
