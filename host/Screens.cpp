/*
 * Holds the fixed table of screens and finds an entry by code, ignoring outer spaces and letter
 * case: " sup00300 " finds SUP00300.
 */
#include "Screens.h"

namespace Screens {

const QList<ScreenEntry>& all()
{
    static const QList<ScreenEntry> screens = {
        {QStringLiteral("SUP00300"), QStringLiteral("Pedido de Coleta por Região"), QStringLiteral("PKG_SUP00300")},
    };
    return screens;
}

const ScreenEntry* find(const QString& code)
{
    for (const ScreenEntry& s : all())
        if (s.code.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

} // namespace Screens
