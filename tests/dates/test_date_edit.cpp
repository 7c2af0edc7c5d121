// The date edit on a real window: typing under the mask, colours, the date it reports, the check of
// a typed date, the change rule and the calendar popup.
#include "RecordingDialogs.h"
#include "ui/controls/TDateEditPlus.h"
#include "ui/controls/TForm.h"
#include "core/Consiste.h"
#include "core/Errors.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives a date edit through simulated keys and mouse clicks on a shown, active window, then
// compares its text, its date, its colour and the events it raised. The fixture holds the shared
// state: the handlers set in SetUp append to changes and count in exits, and dialogs records the
// messages that a check shows. A second plain edit gives the focus somewhere to go, so that
// leaving and coming back can be tested. Tests that count changes after a preparing step clear the
// list first. The locale cases at the end build their own edit without this window.
class DateEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.resize(300, 80);
        date = new TDateEditPlus(&form);
        date->setObjectName(QStringLiteral("depData"));
        date->setGeometry(10, 10, 100, 21);
        other = new TEdit(&form);
        other->setObjectName(QStringLiteral("edtOutro"));
        other->setGeometry(120, 10, 100, 21);
        // Reads the text inside the handler, so the list holds what a listener would see at the
        // moment of the event, not the final text.
        date->OnDateChange = [this](QObject*) { changes << date->text(); };
        date->OnExit = [this](QObject*) { ++exits; };
        form.show();
        form.activateWindow();
        // Focus and key tests depend on an active window; the fatal assertion here keeps the test
        // body from running without one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        date->setFocus();
    }

    // Types into the empty edit from its start, as a user who tabbed into it.
    void type(const QString& keys)
    {
        date->setFocus();
        // Under a mask a key fills the position at the cursor, so the keys must start at position
        // 0. On a filled edit they overwrite: "10" typed over 09/07/2024 gives 10/07/2024.
        date->setCursorPosition(0);
        QTest::keyClicks(date, keys);
    }

    // Compares with the control's own ValidDateColor, so the tests hold whatever colour that is
    // set to.
    bool shownInBlue() const { return date->palette().color(QPalette::Text) == date->ValidDateColor; }

    RecordingDialogs dialogs;
    TForm form;
    TDateEditPlus* date = nullptr;
    TEdit* other = nullptr;
    QStringList changes;
    int exits = 0;
};

TEST_F(DateEditTest, TypedDigitsFillTheMaskAndGiveTheDateInBlue)
{
    // displayText shows the blanks of the mask as underscores, while text() drops them and keeps
    // the separators: an empty edit reads "//".
    EXPECT_EQ(date->displayText(), QStringLiteral("__/__/____"));
    EXPECT_FALSE(shownInBlue());
    type(QStringLiteral("25122024"));
    EXPECT_EQ(date->text(), QStringLiteral("25/12/2024"));
    EXPECT_EQ(date->GetDate(), DateTime::EncodeDate(2024, 12, 25));
    EXPECT_TRUE(date->IsDateValid());
    EXPECT_TRUE(shownInBlue());
    // One change per key, each seen with the text already written.
    ASSERT_EQ(changes.size(), 8);
    // After the first key only the 2 is there, followed by the two separators. The separators are
    // not typed, so eight digits make eight changes.
    EXPECT_EQ(changes.front(), QStringLiteral("2//"));
    EXPECT_EQ(changes.back(), QStringLiteral("25/12/2024"));
}

TEST_F(DateEditTest, TabbingIntoAnEmptyEditTypesFromItsStart)
{
    other->setFocus();
    // Shift+Tab goes back from the second edit to the date edit. The keys then follow without the
    // cursor call that type() makes, so the edit itself must have put the cursor at the start.
    QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(date->hasFocus());
    QTest::keyClicks(date, QStringLiteral("01022024"));
    EXPECT_EQ(date->text(), QStringLiteral("01/02/2024"));
}

// One row of typed keys and the state expected afterwards, for good and bad input alike. The two
// flags differ only when nothing was entered: that is valid, yet gives no date.
struct BadInput
{
    const char* keys;
    const char* text; // as the edit then holds it
    bool valid;       // IsDateValid
    bool hasDate;     // GetDate gives a date
};

class DateEditInput : public DateEditTest, public ::testing::WithParamInterface<BadInput>
{
};

TEST_P(DateEditInput, ReportsOnlyRealDates)
{
    const BadInput c = GetParam();
    type(QString::fromUtf8(c.keys));
    EXPECT_EQ(date->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(date->IsDateValid(), c.valid);
    EXPECT_EQ(!TDateEditPlus::isNoDate(date->GetDate()), c.hasDate);
    // The colour follows hasDate, not valid: an empty edit passes the check but is not shown in
    // blue.
    EXPECT_EQ(shownInBlue(), c.hasDate);
    if (!c.hasDate) {
        // What GetDate returns for a missing date can go straight into the formatting functions,
        // which answer with an empty string.
        EXPECT_EQ(Consiste::NomeSemana(date->GetDate()), QString());
        EXPECT_EQ(DateTime::DateToStr(date->GetDate()), QString());
    }
}

// In the last row the mask drops the letters and keeps 1 2 0 3 2 0 2 4, hence 12/03/2024. "3112"
// fills day and month only, so the text ends at the second separator.
INSTANTIATE_TEST_SUITE_P(
    Table, DateEditInput,
    ::testing::Values(BadInput{"", "//", true, false},                // empty: no date, not a wrong one
                      BadInput{"abc", "//", true, false},             // letters never enter
                      BadInput{"29022024", "29/02/2024", true, true}, // leap day
                      BadInput{"29022023", "29/02/2023", false, false},
                      BadInput{"31022024", "31/02/2024", false, false},
                      BadInput{"00000000", "00/00/0000", false, false},
                      BadInput{"01010000", "01/01/0000", false, false}, // there is no year 0
                      BadInput{"01010001", "01/01/0001", true, true},
                      BadInput{"3112", "31/12/", false, false},                 // half typed
                      BadInput{"1a2b0c3d2e0f2g4h", "12/03/2024", true, true}),
    [](const auto& info) { return rowName(QString::fromUtf8(info.param.keys), info.index); }); // letters skipped

TEST_F(DateEditTest, APastedLongTextKeepsWhatFitsTheMask)
{
    QApplication::clipboard()->setText(
        QStringLiteral("25/12/2024 e depois um texto muito comprido 1234567890"));
    // Types no key; the call only sets the focus and moves the cursor to the start, where the
    // paste goes in. The mask has room for ten characters, so the rest of the clipboard text is
    // cut.
    type(QString());
    QTest::keyClick(date, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(date->text(), QStringLiteral("25/12/2024"));
    EXPECT_TRUE(date->IsDateValid());
}

TEST_F(DateEditTest, CheckValidDateKeepsTheTypedTextAndTheFocusAndAborts)
{
    type(QStringLiteral("31022024"));
    // Moves the focus away first, so that finding it on the date edit afterwards proves that the
    // check brought it back.
    other->setFocus();
    EXPECT_THROW(date->CheckValidDate(), EAbort);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("error"));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral(
                  "A data \"31/02/2024\" não é válida. Informe uma data existente no formato dd/mm/aaaa."));
    // The recorded focus is the object name given in SetUp: the edit already had the focus when
    // the message was shown, not just after it.
    EXPECT_EQ(dialogs.shown[0].focus, QStringLiteral("depData"));
    EXPECT_TRUE(date->hasFocus());
    EXPECT_EQ(date->text(), QStringLiteral("31/02/2024"));
}

TEST_F(DateEditTest, CheckValidDatePassesAnEmptyOrAValidDateSilently)
{
    EXPECT_NO_THROW(date->CheckValidDate());
    type(QStringLiteral("01032024"));
    EXPECT_NO_THROW(date->CheckValidDate());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DateEditTest, SetDateRaisesOneChangeOnlyWhenTheTextChanges)
{
    QString seenInHandler;
    // Replaces the fixture's handler to call GetDate during the event as well: the new date must
    // be readable by then, not only the new text.
    date->OnDateChange = [&](QObject*) {
        changes << date->text();
        seenInHandler = DateTime::DateToStr(date->GetDate());
    };
    // 0.75 of a day is 18:00. SaveTime is not set here, so GetDate below gives the bare day.
    date->SetDate(DateTime::EncodeDate(2024, 7, 9) + 0.75); // the time is not shown
    EXPECT_EQ(changes, QStringList{QStringLiteral("09/07/2024")});
    EXPECT_EQ(seenInHandler, QStringLiteral("09/07/2024"));
    EXPECT_EQ(date->GetDate(), DateTime::EncodeDate(2024, 7, 9));
    // The same day again, once as a date and once as text, leaves the count at 1.
    date->SetDate(DateTime::EncodeDate(2024, 7, 9));
    date->setText(QStringLiteral("09/07/2024"));
    EXPECT_EQ(changes.size(), 1);
    date->SetDate(TDateEditPlus::NoDate);
    EXPECT_EQ(changes.size(), 2);
    // A cleared edit still returns its separators from text(), so the test asks EmptyString
    // instead of comparing with an empty string.
    EXPECT_TRUE(Consiste::EmptyString(date->text()));
    date->setText(QString());
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(DateEditTest, SaveTimeKeepsTheTimeWhileTheDayIsShown)
{
    date->SaveTime = true;
    date->SetDate(DateTime::EncodeDate(2024, 7, 9) + 0.5);
    EXPECT_EQ(date->GetDate(), DateTime::EncodeDate(2024, 7, 9) + 0.5);
    // Overwrites the day 09 with 10. Typing discards the kept noon, so the result is the start of
    // 10 July.
    type(QStringLiteral("10"));
    EXPECT_EQ(date->GetDate(), DateTime::EncodeDate(2024, 7, 10));
}

TEST_F(DateEditTest, TheCalendarOpensAsAPopupWithoutAnExitAndSetsThePickedDate)
{
    EXPECT_EQ(date->calendarButton()->focusPolicy(), Qt::NoFocus);
    date->SetDate(DateTime::EncodeDate(2024, 5, 15));
    // Drops the change raised by SetDate, so that the list compared below holds only the
    // calendar's pick.
    changes.clear();
    QTest::mouseClick(date->calendarButton(), Qt::LeftButton);
    QCalendarWidget* calendar = date->calendar();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_TRUE(calendar->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 5, 15));
    EXPECT_EQ(exits, 0);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The key goes to whichever widget inside the popup has the focus. The arrow only moves the
    // selection; the single change recorded below comes with Return.
    QTest::keyClick(focus, Qt::Key_Right); // the next day
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(date->text(), QStringLiteral("16/05/2024"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("16/05/2024")});
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(date->hasFocus());
}

TEST_F(DateEditTest, EscapeClosesTheCalendarAndF4OpensIt)
{
    type(QStringLiteral("01062024"));
    // Forgets the eight changes of the typing; Escape must then add none.
    changes.clear();
    QTest::keyClick(date, Qt::Key_F4);
    ASSERT_TRUE(date->calendar() && date->calendar()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(date->calendar()->isVisible());
    EXPECT_EQ(date->text(), QStringLiteral("01/06/2024"));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(exits, 0);
}

// Walks the calendar day by day with the arrow keys, from 1 January 2025 to 31 December 2027: the row
// of the selected day is labelled with the day's own week number.
TEST_F(DateEditTest, TheCalendarsRowsAreTheWindowsWeeks)
{
    type(QStringLiteral("01012025"));
    QTest::keyClick(date, Qt::Key_F4);
    QCalendarWidget* calendar = date->calendar();
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    // The grid inside QCalendarWidget is a table view that it does not expose, so it is looked up
    // by type. Column 0 holds the week numbers.
    auto* table = calendar->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->itemDelegateForColumn(0), table->itemDelegate()) << "the week column is the window's";
    int days = 0;
    for (QDate day(2025, 1, 1); day <= QDate(2027, 12, 31); day = day.addDays(1), ++days) {
        // Fatal, so a walk that goes wrong stops at the first bad day instead of failing on the
        // hundreds that follow.
        ASSERT_EQ(calendar->selectedDate(), day);
        // Read again for each day, since the selected day's row changes with the weeks and when
        // the calendar turns to another month.
        const int row = table->currentIndex().row();
        ASSERT_EQ(date->calendarWeekLabel(row), QString::number(Consiste::NumeroSemana(DateTime::fromQDate(day))))
            << day.toString(Qt::ISODate).toStdString() << " row " << row;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    }
    // None of the three years is a leap year, so the walk covers 1095 days.
    EXPECT_EQ(days, 365 * 3);
    EXPECT_EQ(Consiste::NumeroSemana(DateTime::EncodeDate(2026, 12, 27)), 52); // a Sunday: the end of week 52
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

TEST_F(DateEditTest, LeavingByTabRaisesTheExit)
{
    type(QStringLiteral("01062024"));
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    // Leaving by Tab counts one exit, whereas opening and closing the calendar in the tests above
    // counts none.
    EXPECT_EQ(exits, 1);
}

// The keys are in the locale's own order of day and month, and y, m, d name the date they must
// give.
struct LocaleCase
{
    QLocale::Language language;
    QLocale::Territory territory;
    const char* keys;
    const char* text;
    int y, m, d;
};

class DateEditLocale : public ::testing::TestWithParam<LocaleCase>
{
protected:
    // The locale is set for the whole process, so it goes back to Brazilian Portuguese after each
    // case; otherwise later tests that type day first would read their dates in another format.
    void TearDown() override { DateTime::setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
};

TEST_P(DateEditLocale, FollowsTheUsersShortDateFormat)
{
    const LocaleCase c = GetParam();
    // Set before the edit is constructed, so the edit is built under the locale being tested.
    DateTime::setLocale(QLocale(c.language, c.territory));
    TDateEditPlus edit;
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QString::fromLatin1(c.keys));
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
    EXPECT_EQ(edit.GetDate(), DateTime::EncodeDate(c.y, c.m, c.d));
}

// The three rows mean the same day, 5 March 2024: German changes only the separator, while the
// United States row types and shows the month first.
INSTANTIATE_TEST_SUITE_P(
    Table, DateEditLocale,
    ::testing::Values(LocaleCase{QLocale::Portuguese, QLocale::Brazil, "05032024", "05/03/2024", 2024, 3, 5},
                      LocaleCase{QLocale::German, QLocale::Germany, "05032024", "05.03.2024", 2024, 3, 5},
                      LocaleCase{QLocale::English, QLocale::UnitedStates, "03052024", "03/05/2024", 2024, 3,
                                 5}),
    [](const auto& info) { return rowName(QLocale(info.param.language, info.param.territory).name(), info.index); });

} // namespace
