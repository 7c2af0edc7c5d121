/*
 * Builds the texts of EUserError: what() carries sentence and detail joined as UTF-8, while both
 * are also kept apart for callers that show them separately.
 */
#include "core/Errors.h"

namespace ErrorDetail {

QString join(const QString& sentence, const QString& detail)
{
    // A detail of blanks only counts as none.
    const QString d = detail.trimmed();
    return d.isEmpty() ? sentence : sentence + QStringLiteral("\n\nDetalhe: ") + d;
}

} // namespace ErrorDetail

EUserError::EUserError(const QString& sentence, const QString& detail)
    : std::runtime_error(ErrorDetail::join(sentence, detail).toStdString()), m_sentence(sentence),
      m_detail(detail.trimmed())
{
}

QString EUserError::text() const
{
    return ErrorDetail::join(m_sentence, m_detail);
}
