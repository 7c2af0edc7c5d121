#pragma once
#include <QList>
#include <QString>

// The screens the host offers: code, title, and the package that holds it.
struct ScreenEntry
{
    QString code;
    QString title;
    QString package;
};

namespace Screens {
const QList<ScreenEntry>& all();
// The screen of a code (letter case ignored); nullptr when there is none.
const ScreenEntry* find(const QString& code);
} // namespace Screens
