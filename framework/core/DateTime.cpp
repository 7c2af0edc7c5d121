#include "DateTime.h"

#include <QRegularExpression>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
QLocale g_locale(QLocale::Portuguese, QLocale::Brazil);
} // namespace

namespace DateTime {

TDateTime fromQDate(const QDate& date)
{
    return static_cast<TDateTime>(kEpoch.daysTo(date));
}

QDate toQDate(TDateTime value)
{
    // Past a few million years no calendar date exists, and the conversion to a day count would
    // overflow.
    constexpr double kMaxDays = 1e9;
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        return {};
    return kEpoch.addDays(static_cast<qint64>(std::floor(value)));
}

TDateTime Date()
{
    return fromQDate(QDate::currentDate());
}

int YearOf(TDateTime value)
{
    return toQDate(value).year();
}

TDateTime EncodeDate(int year, int month, int day)
{
    return fromQDate(QDate(year, month, day));
}

void setLocale(const QLocale& locale)
{
    g_locale = locale;
}

QLocale locale()
{
    return g_locale;
}

QString shortDateFormat()
{
    QString format = g_locale.dateFormat(QLocale::ShortFormat);
    // Two-digit years are ambiguous in a validity period: always show four.
    static const QRegularExpression years(QStringLiteral("y+"));
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

QString DateToStr(TDateTime value)
{
    return toQDate(value).toString(shortDateFormat());
}

} // namespace DateTime
