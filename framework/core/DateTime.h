#pragma once
#include "FrameworkExport.h"

#include <QDate>
#include <QLocale>
#include <QString>

// The framework's date type: a count of days since 30/12/1899, the fraction being the time of day.
using TDateTime = double;

namespace DateTime {
FRAMEWORK_EXPORT TDateTime fromQDate(const QDate& date);
FRAMEWORK_EXPORT QDate toQDate(TDateTime value);
FRAMEWORK_EXPORT TDateTime Date(); // today
FRAMEWORK_EXPORT int YearOf(TDateTime value);
FRAMEWORK_EXPORT TDateTime EncodeDate(int year, int month, int day);

// The user's locale for dates (pt_BR unless the host's settings say otherwise).
FRAMEWORK_EXPORT void setLocale(const QLocale& locale);
FRAMEWORK_EXPORT QLocale locale();
// The short date format of that locale, always with a four-digit year (dd/MM/yyyy for pt_BR).
FRAMEWORK_EXPORT QString shortDateFormat();
// A date as text in the short date format.
FRAMEWORK_EXPORT QString DateToStr(TDateTime value);
} // namespace DateTime
