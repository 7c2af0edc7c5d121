// Dates and weeks from any input: a date value of any size (NaN and infinities too), a week and year
// of any number, and a date typed as text in the user's format. Nothing may fail; a week's date is in
// its year and in that week, and a typed date shown again reads back as the same date.
#include "core/Consiste.h"
#include "core/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        const QDate date = DateTime::toQDate(value);
        DateTime::DateToStr(value);
        Consiste::NomeSemana(value);
        const int week = Consiste::NumeroSemana(value);
        if (date.isValid() && (week < 1 || week > 53))
            std::abort();
    }
    if (size >= 2 * sizeof(int32_t)) {
        int32_t week = 0, year = 0;
        std::memcpy(&week, data, sizeof week);
        std::memcpy(&year, data + sizeof week, sizeof year);
        year %= 100000; // years the calendar can show
        const TDateTime day = Consiste::DataSemana(week, u'I', year);
        if (std::isfinite(day)) {
            if (DateTime::YearOf(day) != year)
                std::abort();
            const int clamped = Consiste::NumeroSemana(day);
            if (week >= 1 && week <= 52 && clamped != week)
                std::abort();
        }
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDate typed = QDate::fromString(text, DateTime::shortDateFormat());
    if (typed.isValid() && typed.year() >= 1 && typed.year() <= 9999 &&
        QDate::fromString(DateTime::DateToStr(DateTime::fromQDate(typed)), DateTime::shortDateFormat()) != typed)
        std::abort();
    return 0;
}
