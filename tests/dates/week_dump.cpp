// Dumps the framework's week numbering for check_weeks.py to compare with Python's calendar:
//   D <yyyy-mm-dd> <NumeroSemana> <NomeSemana>   every day from the first to the last year
//   W <year> <week> <yyyy-mm-dd>                 DataSemana(week, 'I', year), weeks 0 to 54
#include "core/Consiste.h"

#include <QDate>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int first = argc > 1 ? std::atoi(argv[1]) : 1901;
    const int last = argc > 2 ? std::atoi(argv[2]) : 2099;
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (QDate d(first, 1, 1); d.year() <= last; d = d.addDays(1)) {
        const TDateTime value = DateTime::fromQDate(d);
        out << "D " << d.toString(Qt::ISODate) << ' ' << Consiste::NumeroSemana(value) << ' '
            << Consiste::NomeSemana(value) << '\n';
    }
    for (int year = first; year <= last; ++year)
        for (int week = 0; week <= 54; ++week)
            out << "W " << year << ' ' << week << ' '
                << DateTime::toQDate(Consiste::DataSemana(week, u'I', year)).toString(Qt::ISODate) << '\n';
    return 0;
}
