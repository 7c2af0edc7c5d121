// Week-day names and week numbering.
//
// Weeks are ISO 8601 weeks (Monday to Sunday, week 1 holding the year's first Thursday), kept inside
// the calendar year: the window reads the year of a date and lets a typed week refer to that year,
// so a date must never belong to a week of another year. The few days that ISO gives to a
// neighbouring year join the nearest week of their own year:
//   - 1 to 3 January in the last ISO week of the year before are in week 1;
//   - 29 to 31 December in ISO week 1 of the next year are in the year's last week (52).
// Every date thus has a week from 1 to the number of ISO weeks of its year (52 or 53), which is
// also the week of its 31 December; weeks 1 and 52 can hold up to ten days.
#include "core/Consiste.h"

#include <QDate>
#include <algorithm>
#include <limits>

namespace {
const QString kDayNames[7] = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                              QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                              QStringLiteral("Sábado")};

// ISO weeks of a year: 28 December is always in its last one.
int weeksIn(int year)
{
    return QDate(year, 12, 28).weekNumber();
}

int weekOf(const QDate& d)
{
    int isoYear = 0;
    const int week = d.weekNumber(&isoYear);
    if (isoYear < d.year())
        return 1;
    if (isoYear > d.year())
        return weeksIn(d.year());
    return week;
}
} // namespace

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
    const QDate d = DateTime::toQDate(date);
    return d.isValid() ? weekOf(d) : 0;
}

TDateTime DataSemana(int week, QChar kind, int year)
{
    const QDate jan1(year, 1, 1);
    if (!jan1.isValid())
        return std::numeric_limits<double>::quiet_NaN(); // no such year: no date
    // A week outside the year (0, or 53 in a year of 52) stays in the year: its nearest week.
    const int last = weeksIn(year);
    week = std::clamp(week, 1, last);
    const QDate jan4(year, 1, 4);
    const QDate monday = jan4.addDays(1 - jan4.dayOfWeek()).addDays(7 * (week - 1));
    if (kind == u'F') // the Sunday, or 31 December for the last week
        return DateTime::fromQDate(week == last ? QDate(year, 12, 31) : monday.addDays(6));
    return DateTime::fromQDate(week == 1 ? jan1 : monday);
}

} // namespace Consiste
