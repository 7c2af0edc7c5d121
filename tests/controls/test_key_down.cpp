// Key-down handlers get the key code and the shift state, and may change or swallow the key.
#include "QtPrinters.h"
#include "ui/controls/TEdit.h"
#include "ui/controls/TRadioButton.h"
#include "ui/controls/TSpinEdit.h"
#include "core/Errors.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks what OnKeyDown receives and what its changes to the key do. The parameterised part
// presses one key on an edit, a radio button and a spin edit; pressOn records the handler's
// arguments in a Seen and expectSeen compares them with the case. The remaining tests set the key
// to zero, replace it or throw EAbort, then read the control's text or value to see what it acted
// on.
struct Seen
{
    // No case expects -1, so a handler that never ran fails the comparison instead of passing by
    // chance.
    int key = -1;
    TShiftState shift;
};

struct KeyCase
{
    const char* name;
    Qt::Key qtKey;
    Qt::KeyboardModifiers modifiers;
    int vk;
    TShiftState shift;
};

const KeyCase kKeys[] = {
    {"F9", Qt::Key_F9, Qt::NoModifier, 120, {}},
    {"ShiftF9", Qt::Key_F9, Qt::ShiftModifier, VK::F9, {true, false, false}},
    {"CtrlAltF1", Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier, 112, {false, true, true}},
    {"Return", Qt::Key_Return, Qt::NoModifier, 13, {}},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, 27, {}},
    {"Down", Qt::Key_Down, Qt::NoModifier, 40, {}},
    {"Left", Qt::Key_Left, Qt::NoModifier, 37, {}},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, 46, {}},
    {"LetterA", Qt::Key_A, Qt::NoModifier, 'A', {}},
    {"Digit7", Qt::Key_7, Qt::NoModifier, '7', {}},
};

class KeyDown : public ::testing::TestWithParam<KeyCase>
{
};

// The handler writes to the local seen by reference, so the control must get no further key after
// the return; callers use a fresh control for one press.
template <class Control> Seen pressOn(Control& control, const KeyCase& c)
{
    Seen seen;
    control.OnKeyDown = [&](QObject* sender, int& key, TShiftState shift) {
        EXPECT_EQ(sender, &control);
        seen = {key, shift};
    };
    control.show();
    control.setFocus();
    QTest::keyClick(&control, c.qtKey, c.modifiers);
    return seen;
}

void expectSeen(const Seen& seen, const KeyCase& c)
{
    EXPECT_EQ(seen.key, c.vk);
    EXPECT_EQ(seen.shift.shift, c.shift.shift);
    EXPECT_EQ(seen.shift.ctrl, c.shift.ctrl);
    EXPECT_EQ(seen.shift.alt, c.shift.alt);
}

TEST_P(KeyDown, EditRadioAndSpinGetTheKeyCodeAndShiftState)
{
    TEdit edit;
    expectSeen(pressOn(edit, GetParam()), GetParam());
    TRadioButton radio;
    expectSeen(pressOn(radio, GetParam()), GetParam());
    TSpinEdit spin;
    expectSeen(pressOn(spin, GetParam()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Controls, KeyDown, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDownHandler, SwallowsAKeyBySettingItToZero)
{
    TEdit edit;
    edit.OnKeyDown = [](QObject*, int& key, TShiftState) {
        // The handler sees the key code, not the typed character, so a lower-case x arrives as
        // 'X'. Typing "axb" therefore leaves "ab".
        if (key == 'X')
            key = 0;
    };
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("axb"));
    EXPECT_EQ(edit.Text(), QStringLiteral("ab"));
}

TEST(KeyDownHandler, AChangedKeyIsTheOneTheControlActsOn)
{
    TSpinEdit spin;
    spin.setMaxValue(10);
    spin.setValue(5);
    spin.OnKeyDown = [](QObject*, int& key, TShiftState) {
        // Down would take the value from 5 to 4; replaced by Up it gives 6, so the result shows
        // which key the spin edit used.
        if (key == VK::Down)
            key = VK::Up;
    };
    spin.show();
    spin.setFocus();
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 6);

    TEdit edit;
    edit.OnKeyDown = [](QObject*, int& key, TShiftState) {
        if (key == 'A')
            key = 'B';
    };
    edit.show();
    edit.setFocus();
    // The a arrives as 'A' and becomes 'B', yet the text gets a lower-case b, as no Shift was
    // held; the 1 passes unchanged.
    QTest::keyClicks(&edit, QStringLiteral("a1"));
    EXPECT_EQ(edit.Text(), QStringLiteral("b1"));
}

// An aborted handler ends the key's processing: the key does nothing more.
TEST(KeyDownHandler, AnAbortedHandlerSwallowsTheKey)
{
    TEdit edit;
    int calls = 0;
    edit.OnKeyDown = [&](QObject*, int&, TShiftState) {
        ++calls;
        throw EAbort();
    };
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("q"));
    // The count shows that the text is empty because the handler aborted, not because the key
    // never arrived.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(edit.Text(), QString());
}

} // namespace
