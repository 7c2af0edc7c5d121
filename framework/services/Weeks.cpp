// Week-day names and week numbering (ISO 8601 weeks, Monday first).
#include "Consiste.h"

#include <QDate>

namespace {
const QString kDayNames[7] = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                              QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                              QStringLiteral("Sábado")};
}

namespace Consiste {

QString NomeSemana(TDateTime date)
{
    const QDate d = DateTime::toQDate(date);
    if (!d.isValid())
        return {};
    return kDayNames[d.dayOfWeek() % 7];
}

int NumeroSemana(TDateTime date)
{
    return DateTime::toQDate(date).weekNumber();
}

TDateTime DataSemana(int week, QChar kind, int year)
{
    Q_UNUSED(kind);
    // Week 1 is the week that holds 4 January; weeks start on Monday.
    const QDate jan4(year, 1, 4);
    const QDate monday1 = jan4.addDays(1 - jan4.dayOfWeek());
    return DateTime::fromQDate(monday1.addDays(7 * (week - 1)));
}

} // namespace Consiste
