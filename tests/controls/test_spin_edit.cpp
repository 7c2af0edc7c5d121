// The spin edit: range, free text, steps by arrows and keys within the range, typing rules.
#include "QtPrinters.h"
#include "ui/controls/TSpinEdit.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test starts from a fresh, visible spin with range 1 to 53, two characters at most and value
// 1. Keys that type go to the inner line edit, while keys and clicks that step go to the spin
// itself.
class SpinEdit : public ::testing::Test
{
protected:
    SpinEdit()
    {
        spin.resize(60, 22);
        spin.setMinValue(1);
        spin.setMaxValue(53);
        spin.setMaxLength(2);
        spin.setValue(1);
        spin.show();
        spin.setFocus();
    }

    // Asks the style where it places an arrow for a spin box of this size and returns the centre
    // of that area. The option has to describe the spin as it is drawn, with frame and up/down
    // arrows, or the click lands beside the button.
    QPoint arrow(QStyle::SubControl part)
    {
        QStyleOptionSpinBox option;
        option.initFrom(&spin);
        option.rect = spin.rect();
        option.subControls = QStyle::SC_All;
        option.frame = true;
        option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
        return spin.style()->subControlRect(QStyle::CC_SpinBox, &option, part, &spin).center();
    }
    void clickArrow(QStyle::SubControl part) { QTest::mouseClick(&spin, Qt::LeftButton, {}, arrow(part)); }
    QLineEdit* editor() { return spin.findChild<QLineEdit*>(); }

    TSpinEdit spin;
};

TEST_F(SpinEdit, HoldsItsRangeValueAndLength)
{
    EXPECT_EQ(spin.MinValue(), 1);
    EXPECT_EQ(spin.MaxValue(), 53);
    EXPECT_EQ(spin.Value(), 1);
    EXPECT_EQ(spin.Text(), QStringLiteral("1"));
    EXPECT_EQ(spin.MaxLength(), 2);
    // setValue pulls a value into the range: 99 becomes 53 and -4 becomes 1.
    spin.setValue(99);
    EXPECT_EQ(spin.Value(), 53);
    spin.setValue(-4);
    EXPECT_EQ(spin.Value(), 1);
}

TEST_F(SpinEdit, TypingIsLimitedToMaxLengthDigits)
{
    // With the old text selected, the first key replaces the "1" instead of adding to it. Then "x"
    // is dropped as no digit, and "3" as a third character, which leaves "12".
    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("1x23"));
    EXPECT_EQ(spin.Text(), QStringLiteral("12"));
}

TEST_F(SpinEdit, TheTextMayBeEmptyAndANonNumberReadsAsTheMinimum)
{
    editor()->selectAll();
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(spin.Text(), QString());
    // Text and value part ways here: the text stays empty while Value() falls back to the minimum.
    EXPECT_EQ(spin.Value(), 1);
    QTest::keyClick(&spin, Qt::Key_Tab); // leaving does not refill it
    EXPECT_EQ(spin.Text(), QString());

    spin.setText_(QStringLiteral("ab"));
    EXPECT_EQ(spin.Value(), 1);
}

// A typed value beyond the range stays as typed: keeping it in range is the window's business.
TEST_F(SpinEdit, ATypedValueAboveTheMaximumStaysAsTyped)
{
    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("60"));
    EXPECT_EQ(spin.Text(), QStringLiteral("60"));
    // Value() does not clamp what was typed, though setValue(60) would give 53. Code that reads
    // the value after typing has to expect numbers above MaxValue.
    EXPECT_EQ(spin.Value(), 60);
}

struct StepCase
{
    const char* name;
    int min, max, start;
    bool byMouse;
    int up, down; // presses, in that order
    int expected;
};

const StepCase kSteps[] = {
    {"KeysUp", 1, 53, 5, false, 3, 0, 8},        {"KeysDownToMin", 1, 53, 3, false, 0, 5, 1},
    {"KeysUpToMax", 1, 53, 51, false, 5, 0, 53}, {"ArrowsUpDown", 1, 53, 10, true, 2, 1, 11},
    {"ArrowsUpToMax", 0, 4, 3, true, 3, 0, 4},   {"ArrowsDownToMin", 0, 4, 1, true, 0, 3, 0},
    {"MaxZeroKeys", 0, 0, 0, false, 2, 2, 0},    {"MaxZeroArrows", 0, 0, 0, true, 2, 2, 0},
};

class SpinStep : public SpinEdit, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(SpinStep, StaysWithinTheRange)
{
    const StepCase c = GetParam();
    // The range comes before the start value, because setValue clamps to the range in force: a
    // start of 0 would become 1 under the fixture's minimum.
    spin.setMinValue(c.min);
    spin.setMaxValue(c.max);
    spin.setValue(c.start);
    int changes = 0;
    // Attached after the set-up, so that only the presses below are counted.
    spin.OnChange = [&](QObject*) { ++changes; };
    // All up presses come before the down presses: ArrowsUpDown goes from 10 to 12 and back to 11.
    // KeysUpToMax starts at 51, so its third to fifth presses find the spin already at 53.
    for (int i = 0; i < c.up; ++i)
        c.byMouse ? clickArrow(QStyle::SC_SpinBoxUp) : QTest::keyClick(&spin, Qt::Key_Up);
    for (int i = 0; i < c.down; ++i)
        c.byMouse ? clickArrow(QStyle::SC_SpinBoxDown) : QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.Value(), c.expected);
    EXPECT_EQ(spin.Text(), QString::number(c.expected));
    // Presses that move nothing must not report a change. The check compares only start and end,
    // so a new row whose steps really move but return to the start would not fit it.
    EXPECT_EQ(changes > 0, c.expected != c.start);
}

INSTANTIATE_TEST_SUITE_P(Controls, SpinStep, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpinEdit, StepsFromAnEmptyTextStartAtTheMinimum)
{
    spin.setText_(QString());
    QTest::keyClick(&spin, Qt::Key_Up);
    // The empty text counts as the minimum 1, and one step up makes it 2.
    EXPECT_EQ(spin.Text(), QStringLiteral("2"));
}

TEST_F(SpinEdit, WithTheEditorDisabledOnlyStepsChangeIt)
{
    spin.setMinValue(0);
    spin.setMaxValue(4);
    spin.setValue(0);
    spin.setEditorEnabled(false);
    EXPECT_FALSE(spin.EditorEnabled());
    // Neither typing nor deleting may reach the text now, yet the arrow key and the arrow button
    // below still step it, from 0 to 2.
    QTest::keyClicks(editor(), QStringLiteral("3"));
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(spin.Text(), QStringLiteral("0"));
    QTest::keyClick(&spin, Qt::Key_Up);
    clickArrow(QStyle::SC_SpinBoxUp);
    EXPECT_EQ(spin.Value(), 2);
}

TEST_F(SpinEdit, ADisabledSpinDoesNotStep)
{
    spin.setValue(5);
    spin.setEnabled(false);
    clickArrow(QStyle::SC_SpinBoxUp);
    EXPECT_EQ(spin.Value(), 5);
}

} // namespace
