/*
 * Keeps a message catalogue as plain "KEY|text" rows and scans them in order for each lookup. A
 * key without a row goes from Msg() to fallbackText(), which may call Msg() again, but only for a
 * key it has just found.
 */
#include "TMessages.h"

#include <stdexcept>

TMessages::TMessages(QObject* owner) : QObject(owner) {}

void TMessages::setMessages(const QStringList& rows)
{
    QStringList keys;
    for (const QString& row : rows) {
        const qsizetype bar = row.indexOf(u'|');
        const QString key = row.left(bar);
        // A bar at -1 (none) or 0 (empty key) is refused, and so is a second bar, so a text can
        // never contain one.
        if (bar <= 0 || row.indexOf(u'|', bar + 1) >= 0 || keys.contains(key))
            throw std::invalid_argument("bad catalogue row: " + row.toStdString());
        keys << key;
    }
    // Stored only after every row has passed: a throw leaves the previous catalogue in place.
    m_rows = rows;
}

bool TMessages::contains(const QString& key) const
{
    // The bar belongs to the prefix, so "NOME" does not match a row "NOME_INV|...".
    const QString prefix = key + u'|';
    for (const QString& row : m_rows)
        if (row.startsWith(prefix))
            return true;
    return false;
}

QString TMessages::Msg(const QString& key) const
{
    const QString prefix = key + u'|';
    for (const QString& row : m_rows)
        if (row.startsWith(prefix))
            return row.mid(prefix.size());
    return fallbackText(key);
}

QString TMessages::fallbackText(const QString& key) const
{
    static const QString suffix = QStringLiteral("_INV");
    if (key.endsWith(suffix)) {
        const QString required = key.left(key.size() - suffix.size()) + QStringLiteral("_DEVE");
        if (contains(required)) {
            const QString text = Msg(required);
            // "Data deve ser informada." becomes "Data inválida."; a text with neither ending
            // falls through to the generic sentence.
            for (const auto& [ending, replacement] :
                 {std::pair{QStringLiteral(" deve ser informada."), QStringLiteral(" inválida.")},
                  std::pair{QStringLiteral(" deve ser informado."), QStringLiteral(" inválido.")}})
                if (text.endsWith(ending))
                    return text.left(text.size() - ending.size()) + replacement;
        }
    }
    return QStringLiteral("Valor inválido. Verifique o campo indicado.");
}
