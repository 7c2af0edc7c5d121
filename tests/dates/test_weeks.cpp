// Week numbering at the edges of the year, and the week-day names.
#include "core/Consiste.h"
#include "TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
TDateTime date(int y, int m, int d)
{
    return DateTime::EncodeDate(y, m, d);
}

struct WeekCase
{
    int y, m, d;
    int week;
};

class NumeroSemanaCase : public ::testing::TestWithParam<WeekCase>
{
};

TEST_P(NumeroSemanaCase, GivesTheWeekInsideTheDatesYear)
{
    const WeekCase c = GetParam();
    EXPECT_EQ(Consiste::NumeroSemana(date(c.y, c.m, c.d)), c.week);
}

INSTANTIATE_TEST_SUITE_P(Edges, NumeroSemanaCase,
                         ::testing::Values(WeekCase{2024, 1, 1, 1},      // a Monday: ISO week 1
                                           WeekCase{2021, 1, 1, 1},      // ISO 2020-W53: kept in 2021
                                           WeekCase{2021, 1, 3, 1},      // ISO 2020-W53
                                           WeekCase{2021, 1, 4, 1},      // ISO 2021-W01
                                           WeekCase{2021, 1, 11, 2},     //
                                           WeekCase{2020, 12, 31, 53},   // a 53-week year
                                           WeekCase{2026, 12, 31, 53},   //
                                           WeekCase{2021, 12, 31, 52},   // a Friday in ISO week 52
                                           WeekCase{2024, 12, 30, 52},   // ISO 2025-W01: kept in 2024
                                           WeekCase{2024, 12, 31, 52},   //
                                           WeekCase{2025, 12, 29, 52},   // ISO 2026-W01
                                           WeekCase{2004, 12, 31, 53}),
    [](const auto& info) { const auto& c = info.param; return rowName(QStringLiteral("%1_%2_%3").arg(c.y).arg(c.m).arg(c.d), info.index); }); // a leap year of 53 weeks

struct DayCase
{
    QChar kind; // 'I' the first day, 'F' the last
    int week, year;
    int y, m, d;
};

class DataSemanaCase : public ::testing::TestWithParam<DayCase>
{
};

TEST_P(DataSemanaCase, GivesTheFirstOrLastDayOfTheWeekInsideTheYear)
{
    const DayCase c = GetParam();
    EXPECT_EQ(Consiste::DataSemana(c.week, c.kind, c.year), date(c.y, c.m, c.d));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DataSemanaCase,
    ::testing::Values(DayCase{u'I', 1, 2024, 2024, 1, 1},      // ISO Monday is 1 January
                      DayCase{u'I', 1, 2025, 2025, 1, 1},      // ISO Monday is 30/12/2024: not in 2025
                      DayCase{u'I', 1, 2021, 2021, 1, 1},      // 1 to 3 January join week 1
                      DayCase{u'I', 2, 2021, 2021, 1, 11},     //
                      DayCase{u'I', 10, 2026, 2026, 3, 2},     //
                      DayCase{u'I', 52, 2024, 2024, 12, 23},   //
                      DayCase{u'I', 53, 2020, 2020, 12, 28},   //
                      DayCase{u'I', 53, 2024, 2024, 12, 23},   // 2024 has 52 weeks: its last
                      DayCase{u'I', 0, 2024, 2024, 1, 1},      // below 1: week 1
                      DayCase{u'I', 99, 2020, 2020, 12, 28},   // above the last: the last
                      DayCase{u'F', 1, 2024, 2024, 1, 7},      // Monday 1 January to Sunday 7
                      DayCase{u'F', 1, 2021, 2021, 1, 10},     // 1 to 3 January joined the ISO week 1
                      DayCase{u'F', 10, 2026, 2026, 3, 8},     //
                      DayCase{u'F', 52, 2026, 2026, 12, 27},   // the Sunday
                      DayCase{u'F', 53, 2026, 2026, 12, 31},   // the last week ends with the year
                      DayCase{u'F', 52, 2025, 2025, 12, 31},   // 29 to 31 December joined week 52
                      DayCase{u'F', 53, 2024, 2024, 12, 31},   // 2024 has 52 weeks: its last
                      DayCase{u'F', 0, 2024, 2024, 1, 7},      // below 1: week 1
                      DayCase{u'F', 99, 2020, 2020, 12, 31}),  // above the last: the last
    [](const auto& info) {
        const auto& c = info.param;
        return rowName(QStringLiteral("%1week%2_%3").arg(c.kind).arg(c.week).arg(c.year), info.index);
    });

TEST(Weeks, EveryWeekOfAYearComesBackThroughItsFirstDay)
{
    for (int year : {1901, 2004, 2020, 2021, 2024, 2025, 2099}) {
        const int weeks = Consiste::NumeroSemana(date(year, 12, 31));
        ASSERT_TRUE(weeks == 52 || weeks == 53) << year;
        for (int w = 1; w <= weeks; ++w)
            EXPECT_EQ(Consiste::NumeroSemana(Consiste::DataSemana(w, u'I', year)), w) << w << "/" << year;
    }
}

TEST(Weeks, EveryWeekEndsTheDayBeforeTheNextBegins)
{
    for (int year = 2000; year <= 2040; ++year) {
        const int weeks = Consiste::NumeroSemana(date(year, 12, 31));
        for (int w = 1; w <= weeks; ++w) {
            const TDateTime last = Consiste::DataSemana(w, u'F', year);
            EXPECT_EQ(Consiste::NumeroSemana(last), w) << w << "/" << year;
            const TDateTime next = w < weeks ? Consiste::DataSemana(w + 1, u'I', year) : date(year + 1, 1, 1);
            EXPECT_EQ(next - last, 1.0) << w << "/" << year;
        }
    }
}

TEST(Weeks, NoDateHasNoWeekAndNoName)
{
    for (const TDateTime noDate : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), 6.06599e+67, -1e300}) {
        EXPECT_EQ(Consiste::NumeroSemana(noDate), 0) << noDate;
        EXPECT_EQ(Consiste::NomeSemana(noDate), QString()) << noDate;
        EXPECT_EQ(DateTime::DateToStr(noDate), QString()) << noDate;
    }
    EXPECT_TRUE(std::isnan(Consiste::DataSemana(1, u'I', 0))); // there is no year 0
}

TEST(Weeks, NamesRunFromSundayAndKeepTheirAccentsWhole)
{
    // 2024-03-03 is a Sunday.
    const QStringList expected = {QStringLiteral("Domingo"), QStringLiteral("Segunda"),
                                  QStringLiteral("Terça"),   QStringLiteral("Quarta"),
                                  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                                  QStringLiteral("Sábado")};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Consiste::NomeSemana(date(2024, 3, 3 + i)), expected[i]);
    EXPECT_EQ(Consiste::NomeSemana(date(2024, 3, 9)).left(3), QStringLiteral("Sáb"));
    EXPECT_EQ(Consiste::NomeSemana(date(2024, 3, 5)).left(3), QStringLiteral("Ter"));
}
} // namespace
