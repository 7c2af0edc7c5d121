// The product ordering on the real window: the level spin follows the radio buttons, steps within
// its range, typed or stepped, and the choice reaches the report as P_NIVEL.
#include "FilterWindow.h"
#include "reports/TReportDesignerDialog.h"

namespace {

// Drives the ordering controls with real mouse and key events and reads the outcome both from the
// spin's text and from the parameter the report would get.
class OrderingLevel : public FilterWindow
{
protected:
    // Clicks near the left edge because the centre of a wide radio button can lie beyond its
    // label.
    void chooseAlphabetical() { QTest::mouseClick(w->rbtAlfaNiv, Qt::LeftButton, {}, QPoint(5, 8)); }
    void chooseCode() { QTest::mouseClick(w->rbtCodigo, Qt::LeftButton, {}, QPoint(5, 8)); }
    // Asks for the value through the window's own parameter hook, with P_NIVEL as the sole
    // parameter, so each call reflects the controls as they are at that moment. A wrong kind is
    // reported without stopping the test.
    int nivel()
    {
        TParams params;
        params.add(QStringLiteral("P_NIVEL"));
        bool handled = false;
        w->rpddPadraoBeforeGetQueryParams(params, handled);
        EXPECT_EQ(params.ParamByName(QStringLiteral("P_NIVEL")).kind(), TParam::Kind::Integer);
        return params.ParamByName(QStringLiteral("P_NIVEL")).Value().toInt();
    }
};

TEST_F(OrderingLevel, StartsByCodeWithTheSpinDisabled)
{
    EXPECT_TRUE(w->rbtCodigo->isChecked());
    EXPECT_FALSE(w->speNivel->isEnabled());
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("0"));
    EXPECT_EQ(w->speNivel->Color(), TColor::clBtnFace);
    // The maximum is two less than the number of levels: 6 - 2 = 4 here, and 0 for a two-level
    // picture.
    EXPECT_EQ(w->speNivel->MaxValue(), 4); // six levels
}

TEST_F(OrderingLevel, AlphabeticalEnablesAndFocusesTheSpinAndCodeDisablesItKeepingTheValue)
{
    chooseAlphabetical();
    EXPECT_TRUE(w->speNivel->isEnabled());
    EXPECT_EQ(w->speNivel->Color(), TColor::clWindow);
    // The palette is checked as well as Color(), so a colour that is stored but never reaches the
    // painted background fails the test.
    EXPECT_EQ(w->speNivel->palette().color(QPalette::Base), toQColor(TColor::clWindow));
    EXPECT_TRUE(w->speNivel->hasFocus());
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("2"));

    chooseCode();
    EXPECT_FALSE(w->speNivel->isEnabled());
    EXPECT_EQ(w->speNivel->Color(), TColor::clBtnFace);
    EXPECT_EQ(w->speNivel->palette().color(QPalette::Base), toQColor(TColor::clBtnFace));
    // Disabling changes the look and the access, not the text, which is why the level is still
    // there when alphabetical is chosen again.
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("2"));

    chooseAlphabetical();
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("2")); // the level chosen before
}

// Typed digits replace the level shown; one that would pass the tree's levels is refused.
TEST_F(OrderingLevel, TheSpinTakesTypedDigitsWithinItsRange)
{
    chooseAlphabetical();
    QTest::keyClicks(w->speNivel, QStringLiteral("3"));
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("3"));
    // Three two-digit groups and the two dots between them: 6 + 2 = 8.
    EXPECT_EQ(nivel(), 8) << "three levels of 99.99.99.99.99.99";
    // Emptying the text first makes the 7 stand alone, so its refusal leaves an empty spin and not
    // the earlier 3.
    QTest::keyClick(w->speNivel, Qt::Key_Backspace);
    QTest::keyClicks(w->speNivel, QStringLiteral("7")); // above the maximum, 4
    EXPECT_EQ(w->speNivel->Text(), QString());
    // The maximum itself is accepted; the refused 7 has left nothing behind that would turn this
    // into 74.
    QTest::keyClicks(w->speNivel, QStringLiteral("4"));
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("4"));
    QTest::keyClicks(w->speNivel, QStringLiteral("0")); // 40: above too
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("4"));
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("4"));
    QTest::keyClick(w->speNivel, Qt::Key_Down);
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("3"));
}

TEST_F(OrderingLevel, TheSpinStepsWithinItsRange)
{
    chooseAlphabetical();
    // Each row starts from the text the row before it left, so their order matters: 0 stays 0,
    // three up give 3, five more stop at 4, two down give 2, nine down stop at 0.
    const struct
    {
        Qt::Key key;
        int times;
        const char* text;
    } steps[] = {{Qt::Key_Down, 1, "0"},
                 {Qt::Key_Up, 3, "3"},
                 {Qt::Key_Up, 5, "4"},
                 {Qt::Key_Down, 2, "2"},
                 {Qt::Key_Down, 9, "0"}};
    for (const auto& s : steps) {
        for (int i = 0; i < s.times; ++i)
            QTest::keyClick(w->speNivel, s.key);
        EXPECT_EQ(w->speNivel->Text(), QString::fromLatin1(s.text)) << s.key << " x" << s.times;
    }
}

TEST_F(OrderingLevel, ASpinWithMaximumZeroOnlyHoldsZero)
{
    // With both limits at 0, neither arrow key has a value to move to.
    w->speNivel->setMaxValue(0); // what a two-level picture gives
    chooseAlphabetical();
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("0"));
    QTest::keyClick(w->speNivel, Qt::Key_Down);
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("0"));
}

TEST_F(OrderingLevel, LeavingAnEmptySpinWritesZeroAndAnyOtherTextStays)
{
    chooseAlphabetical();
    // Empties the text directly, without a key event; it is losing the focus through Tab that must
    // write the 0.
    w->speNivel->setText_(QString());
    QTest::keyClick(w->speNivel, Qt::Key_Tab);
    EXPECT_FALSE(w->speNivel->hasFocus());
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("0"));

    w->speNivel->setFocus();
    // Steps up from the 0 just written, so a second Tab meets a text that is not empty and must
    // leave it alone.
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    QTest::keyClick(w->speNivel, Qt::Key_Tab);
    EXPECT_EQ(w->speNivel->Text(), QStringLiteral("2"));
}

// The code length counts two digits for each level and a dot between levels: 6 * 2 + 5 = 17, 2 * 2
// + 1 = 5 and 3 * 2 + 2 = 8.
TEST_F(OrderingLevel, TheChoiceReachesTheReportAsTheCodeLengthOfTheLevel)
{
    // Picture 99.99.99.99.99.99: a full code is 17 characters, two levels 5.
    EXPECT_EQ(nivel(), 17);
    chooseAlphabetical();
    EXPECT_EQ(nivel(), 17); // level 0: as by code
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    EXPECT_EQ(nivel(), 5);
    QTest::keyClick(w->speNivel, Qt::Key_Up);
    EXPECT_EQ(nivel(), 8);
    w->speNivel->setText_(QString());
    EXPECT_EQ(nivel(), 17); // an empty text reads as 0
    // A level of 3 would give 8 in alphabetical order, so the 17 below can only come from the
    // radio button.
    w->speNivel->setText_(QStringLiteral("3"));
    chooseCode();
    EXPECT_EQ(nivel(), 17); // by code, whatever the spin shows
}

} // namespace
