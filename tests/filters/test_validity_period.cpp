// The validity period on the real window: week box, date edit and week-day box of each line follow
// each other, driven by real keys; every chain of writes comes to rest.
#include "FilterWindow.h"
#include "core/Consiste.h"

namespace {

// Pointers to members instead of controls, so one test body runs on either line of the window: the
// table is built before a window exists, and W(), D() and N() apply the pointers to the window of
// the running test.
struct Line
{
    const char* name;
    QChar kind; // the day of a typed week: 'I' the first (initial line), 'F' the last (final line)
    TSpinEdit* TfrmPedColPrecReg::*week;
    TDateEditPlus* TfrmPedColPrecReg::*date;
    TEdit* TfrmPedColPrecReg::*dayName;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Line; without it a failing case would print the bytes of the struct.
void PrintTo(const Line& l, std::ostream* os)
{
    *os << l.name;
}

// The names become part of the test names, which may hold just letters, digits and underscores.
// The kind is also handed to Consiste::DataSemana to work out an expected date.
const Line kLines[] = {
    {"inicial", u'I', &TfrmPedColPrecReg::speDataIni, &TfrmPedColPrecReg::depDataIni,
     &TfrmPedColPrecReg::edtDataIni},
    {"final", u'F', &TfrmPedColPrecReg::speDataFin, &TfrmPedColPrecReg::depDataFin, &TfrmPedColPrecReg::edtDataFin},
};

TDateTime date(int y, int m, int d)
{
    return DateTime::EncodeDate(y, m, d);
}

// The helpers are shared by three parameterised fixtures. They reach the line through a virtual
// method because the parameter differs: a plain Line in ValidityLine, the first element of a tuple
// in the other two.
class LineFixture : public FilterWindow
{
protected:
    virtual const Line& line() const = 0;
    TSpinEdit* W() const { return w->*line().week; }
    TDateEditPlus* D() const { return w->*line().date; }
    TEdit* N() const { return w->*line().dayName; }

    // A date written by the program while neither control of the line has the focus.
    void setIdle(const QString& text)
    {
        // Focus goes to a radio button first, since a date written while the date edit has the
        // focus would not be the idle case. An empty text writes nothing: the date is left as the
        // fresh window has it, not cleared.
        w->rbtTodosRegi->setFocus();
        if (!text.isEmpty())
            D()->SetDate(DateTime::fromQDate(QDate::fromString(text, QStringLiteral("dd/MM/yyyy"))));
    }
    void typeWeek(const QString& keys)
    {
        W()->setFocus();
        // With everything selected the first key replaces the old week instead of being appended
        // to it.
        W()->selectAll();
        QTest::keyClicks(W(), keys);
    }
    void typeDate(const QString& keys)
    {
        D()->setFocus();
        D()->selectAll();
        // Delete empties the selected date and the cursor goes back to the first position, so the
        // keys fill the date from its start. The keys are digits alone: 25122024 reads 25/12/2024
        // afterwards.
        QTest::keyClick(D(), Qt::Key_Delete);
        D()->setCursorPosition(0);
        QTest::keyClicks(D(), keys);
    }
    // Derived from the date the control holds at that moment, so it proves that the day box agrees
    // with the date edit, not that the date is right; the caller checks the date on its own.
    QString expectedDayName() const { return Consiste::NomeSemana(D()->GetDate()).left(3); }
};

class ValidityLine : public LineFixture, public ::testing::WithParamInterface<Line>
{
protected:
    const Line& line() const override { return GetParam(); }
};

TEST_P(ValidityLine, FirstActivationEmptiesTheWeekBoxes)
{
    EXPECT_EQ(W()->Text(), QString()); // the layout's 1 does not survive
    EXPECT_TRUE(Consiste::EmptyString(D()->Text()));
    EXPECT_EQ(N()->Text(), QString()); // no week-day beside an empty date
}

TEST_P(ValidityLine, ADateSetByTheProgramPutsItsWeekInTheBoxAndStays)
{
    // 30/12/2024 is a Monday, yet the box shows 52: the last week of a year is stretched to 31
    // December, here from the 23rd to the 31st.
    setIdle(QStringLiteral("30/12/2024")); // ISO puts it in 2025's week 1; here it stays in 2024
    EXPECT_EQ(W()->Text(), QStringLiteral("52"));
    EXPECT_EQ(D()->Text(), QStringLiteral("30/12/2024"));
    EXPECT_EQ(N()->Text(), QStringLiteral("Seg"));
}

TEST_P(ValidityLine, TypingADateEmptiesTheWeekUntilTheDateIsLeft)
{
    setIdle(QStringLiteral("15/06/2024"));
    ASSERT_EQ(W()->Text(), QStringLiteral("24"));
    // A single digit, to show that the week is emptied by the first key, while the date is still
    // incomplete.
    typeDate(QStringLiteral("2"));
    EXPECT_EQ(W()->Text(), QString());
    // The date is complete now, 25/12/2024, a Wednesday. The day box follows at once, but the week
    // waits until the focus leaves the date.
    QTest::keyClicks(D(), QStringLiteral("5122024"));
    EXPECT_EQ(W()->Text(), QString());
    EXPECT_EQ(N()->Text(), QStringLiteral("Qua"));
    QTest::keyClick(D(), Qt::Key_Tab);
    EXPECT_FALSE(D()->hasFocus());
    EXPECT_EQ(W()->Text(), QStringLiteral("52"));
    EXPECT_EQ(D()->Text(), QStringLiteral("25/12/2024")); // leaving for another control: D untouched
}

// One row serves both lines: the typed date and its week are common, and the test picks the first
// or the last day of the week by the kind of the line.
struct IntoWeekCase
{
    const char* typed;
    const char* week;
    const char* date; // after Shift+Tab into the line's own week box: the initial line ...
    const char* dayName;
    const char* finalDate; // ... and the final line, which takes the week's last day
    const char* finalDayName;
};

class IntoOwnWeek : public LineFixture, public ::testing::WithParamInterface<std::tuple<Line, IntoWeekCase>>
{
protected:
    const Line& line() const override { return std::get<0>(GetParam()); }
};

TEST_P(IntoOwnWeek, LeavingATypedDateStraightIntoItsWeekMovesItToTheWeeksFirstOrLastDay)
{
    const IntoWeekCase c = std::get<1>(GetParam());
    const bool last = line().kind == u'F';
    typeDate(QString::fromLatin1(c.typed));
    // Shift+Tab goes back from the date into the week box of the same line. Entering the week
    // after an edit is what moves the date; a Tab to another control leaves it as typed.
    QTest::keyClick(D(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(W()->hasFocus());
    EXPECT_EQ(W()->Text(), QString::fromLatin1(c.week));
    EXPECT_EQ(D()->Text(), QString::fromLatin1(last ? c.finalDate : c.date));
    EXPECT_EQ(N()->Text(), QString::fromUtf8(last ? c.finalDayName : c.dayName));
}

// Weeks are cut at the ends of the year. 01/01/2021 is a Friday, so 1 to 3 January join the first
// full week and week 1 runs from the 1st to the 10th: a typed 06/01/2021 becomes 01/01 on the
// initial line and 10/01 on the final one. Week 53 of 2020 is cut to 28 to 31 December.
INSTANTIATE_TEST_SUITE_P(
    Table, IntoOwnWeek,
    ::testing::Combine(::testing::ValuesIn(kLines),
                       ::testing::Values(IntoWeekCase{"25122024", "52", "23/12/2024", "Seg", "31/12/2024", "Ter"},
                                         IntoWeekCase{"30122024", "52", "23/12/2024", "Seg", // same year
                                                      "31/12/2024", "Ter"},
                                         IntoWeekCase{"01012021", "1", "01/01/2021", "Sex", // not back to 2020
                                                      "10/01/2021", "Dom"},
                                         IntoWeekCase{"06012021", "1", "01/01/2021", "Sex", "10/01/2021", "Dom"},
                                         IntoWeekCase{"31122020", "53", "28/12/2020", "Seg", "31/12/2020", "Qui"},
                                         IntoWeekCase{"01012024", "1", "01/01/2024", "Seg", "07/01/2024", "Dom"})),
    [](const auto& info) {
        const Line& line = std::get<0>(info.param);
        return rowName(QString::fromLatin1(line.name) + u'_' + QString::fromLatin1(std::get<1>(info.param).typed),
                       info.index);
    });

TEST_P(ValidityLine, PassingThroughAnUnchangedDateLeavesIt)
{
    setIdle(QStringLiteral("15/06/2024"));
    // Nothing is typed, so entering the week does not move the date: 15/06/2024 stays, although
    // its week 24 runs from the 10th to the 16th.
    D()->setFocus();
    QTest::keyClick(D(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(W()->hasFocus());
    EXPECT_EQ(D()->Text(), QStringLiteral("15/06/2024"));
    EXPECT_EQ(W()->Text(), QStringLiteral("24"));
}

TEST_P(ValidityLine, LeavingAnEmptyDateLeavesTheWeekEmpty)
{
    D()->setFocus();
    QTest::keyClick(D(), Qt::Key_Tab);
    EXPECT_FALSE(D()->hasFocus());
    EXPECT_EQ(W()->Text(), QString());
    // An empty date counts as no date, not as an invalid one, so no message is shown.
    EXPECT_EQ(dialogs->texts(), QStringList());
}

TEST_P(ValidityLine, AnInvalidTypedDateIsRefusedOnLeavingAndKept)
{
    // A day February does not have, all zeros, a year zero, and a date with no year typed.
    for (const char* typed : {"31022024", "00000000", "01010000", "3112"}) {
        // Cleared for each date, so that the count below is of this round's messages alone.
        dialogs->shown.clear();
        typeDate(QString::fromLatin1(typed));
        // Read before leaving, to prove that the refusal keeps what was typed.
        const QString text = D()->Text();
        QTest::keyClick(D(), Qt::Key_Tab);
        // An ASSERT, because the next lines read the first element.
        ASSERT_EQ(dialogs->shown.size(), 1u) << typed;
        EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("error"));
        EXPECT_TRUE(dialogs->shown[0].text.contains(D()->displayText())) << typed;
        EXPECT_EQ(dialogs->shown[0].focus, D()->objectName());
        EXPECT_TRUE(D()->hasFocus()) << typed;
        EXPECT_EQ(D()->Text(), text);
        EXPECT_EQ(W()->Text(), QString());
    }
}

TEST_P(ValidityLine, EmptyingTheWeekEmptiesTheDate)
{
    setIdle(QStringLiteral("15/06/2024"));
    W()->setFocus();
    W()->selectAll();
    QTest::keyClick(W(), Qt::Key_Delete);
    EXPECT_EQ(W()->Text(), QString());
    EXPECT_TRUE(Consiste::EmptyString(D()->Text()));
    EXPECT_EQ(N()->Text(), QString());
    EXPECT_TRUE(W()->hasFocus());
}

// The row holds the expected day for both lines. With y at 0 no fixed day can be written down, so
// m carries the week number instead: {"", "10", "10", 0, 10, 0, 0, 0} means week 10 of the year
// the test runs in.
struct WeekCase
{
    const char* dateBefore; // "" for none: the week refers to the current year
    const char* typed;
    const char* week; // as the box then shows it
    int y, m, d;      // the date that follows on the initial line; y == 0: week `m` of the current year
    int fm, fd;       // the final line's month and day (the same year), unless y == 0
};

class TypingAWeek : public LineFixture, public ::testing::WithParamInterface<std::tuple<Line, WeekCase>>
{
protected:
    const Line& line() const override { return std::get<0>(GetParam()); }
};

TEST_P(TypingAWeek, SetsTheDateOfThatWeekInTheDatesYear)
{
    const WeekCase c = std::get<1>(GetParam());
    setIdle(QString::fromLatin1(c.dateBefore));
    typeWeek(QString::fromLatin1(c.typed));
    EXPECT_EQ(W()->Text(), QString::fromLatin1(c.week));
    const bool last = line().kind == u'F';
    // Without a date before, the expected day comes from Consiste::DataSemana for today's year;
    // otherwise from the row. "5" typed over 15/06/2010 gives 01/02/2010 on the initial line and
    // 07/02/2010 on the final one.
    const TDateTime expected = c.y == 0 ? Consiste::DataSemana(c.m, line().kind, DateTime::YearOf(DateTime::Date()))
                               : last   ? date(c.y, c.fm, c.fd)
                                        : date(c.y, c.m, c.d);
    EXPECT_EQ(D()->Text(), DateTime::DateToStr(expected));
    EXPECT_EQ(N()->Text(), expectedDayName());
    EXPECT_TRUE(W()->hasFocus());
}

// Each key is applied as it arrives: for "05" the 0 already moves the date to the first week of
// 2024, and the 5 is then read in the year of that new date. Weeks past the end drop to the last
// one of the year, so 60 becomes 53 in 2020 but 52 in 2021. Refused letters leave even 15/06/2024
// alone, which is neither end of its week.
INSTANTIATE_TEST_SUITE_P(
    Table, TypingAWeek,
    ::testing::Combine(
        ::testing::ValuesIn(kLines),
        ::testing::Values(WeekCase{"", "10", "10", 0, 10, 0, 0, 0}, WeekCase{"", "1", "1", 0, 1, 0, 0, 0},
                          WeekCase{"15/06/2010", "5", "5", 2010, 2, 1, 2, 7},     // the date's year
                          WeekCase{"15/06/2024", "05", "05", 2024, 1, 29, 2, 4},  // "0" first: no year hop
                          WeekCase{"15/06/2024", "1", "1", 2024, 1, 1, 1, 7},
                          WeekCase{"15/06/2024", "0", "0", 2024, 1, 1, 1, 7},
                          WeekCase{"15/06/2020", "60", "53", 2020, 12, 28, 12, 31}, // 31/12/2020: week 53
                          WeekCase{"15/06/2021", "60", "52", 2021, 12, 27, 12, 31}, // 31/12/2021: week 52
                          WeekCase{"15/06/2021", "53", "52", 2021, 12, 27, 12, 31},
                          WeekCase{"15/06/2020", "53", "53", 2020, 12, 28, 12, 31},
                          WeekCase{"15/06/2026", "52", "52", 2026, 12, 21, 12, 27}, // Monday 21 to Sunday 27
                          WeekCase{"15/06/2026", "53", "53", 2026, 12, 28, 12, 31},
                          WeekCase{"15/06/2024", "99", "52", 2024, 12, 23, 12, 31},
                          WeekCase{"15/06/2024", "123", "12", 2024, 3, 18, 3, 24},  // two characters at most
                          WeekCase{"15/06/2024", "ab", "24", 2024, 6, 15, 6, 15})), // letters never enter
    [](const auto& info) {
        const Line& line = std::get<0>(info.param);
        const WeekCase& c = std::get<1>(info.param);
        // The text holds slashes from the date, which GoogleTest does not accept in a test name,
        // hence rowName; the index goes with it.
        return rowName(QString::fromLatin1(line.name) + u'_' + QString::fromLatin1(c.dateBefore) + u'_' +
                           QString::fromLatin1(c.typed),
                       info.index);
    });

TEST_P(ValidityLine, TheWeekArrowsMoveTheDateAndStopAt53)
{
    setIdle(QStringLiteral("15/06/2020"));
    W()->setFocus();
    ASSERT_EQ(W()->Text(), QStringLiteral("25"));
    const bool last = line().kind == u'F';
    QTest::keyClick(W(), Qt::Key_Up);
    EXPECT_EQ(W()->Text(), QStringLiteral("26"));
    EXPECT_EQ(D()->Text(), last ? QStringLiteral("28/06/2020") : QStringLiteral("22/06/2020")); // the date follows
    // Forty more steps from week 26 would lead to 66; the box stops at 53, which 2020 has, and the
    // date stays in that year.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(W(), Qt::Key_Up);
    EXPECT_EQ(W()->Text(), QStringLiteral("53"));
    EXPECT_EQ(D()->Text(), last ? QStringLiteral("31/12/2020") : QStringLiteral("28/12/2020"));
}

INSTANTIATE_TEST_SUITE_P(BothLines, ValidityLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterWindow, TheDatesReachTheReportAndAnEmptyOneBindsAsNull)
{
    // The initial date alone is set; the final one stays empty, to be seen as null below.
    w->depDataIni->SetDate(DateTime::EncodeDate(2024, 12, 25));
    TADOIBQuery query;
    // The CASE turns null into a word that can be compared, since an empty text read back would
    // not tell null from an empty string. The last two parameters carry the same dates as text.
    query.SQL = {QStringLiteral("SELECT CASE WHEN :P_DTINI IS NULL THEN 'nulo' ELSE 'data' END AS INI,"),
                 QStringLiteral("       CASE WHEN :P_DTFIN IS NULL THEN 'nulo' ELSE 'data' END AS FIN,"),
                 QStringLiteral("       :P_DTINICIAL AS TXTINI, :P_DTFINAL AS TXTFIN")};
    for (const char* f : {"INI", "FIN", "TXTINI", "TXTFIN"})
        new TADOIBStringField(&query, QString::fromLatin1(f));
    bool handled = false;
    // The handler is called directly, as the report would call it, and has to fill the parameters
    // before the query is opened.
    w->rpddPadraoBeforeGetQueryParams(query.Params(), handled);
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("INI"))->AsString(), QStringLiteral("data"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("FIN"))->AsString(), QStringLiteral("nulo"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("TXTINI"))->AsString(), QStringLiteral("25/12/2024"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("TXTFIN"))->AsString(), QString());
    query.Close();
}

} // namespace
