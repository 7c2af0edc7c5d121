// Exit events by the window's rules, driven with real Tab presses and mouse clicks.
#include "MdiHost.h"
#include "QtPrinters.h"
#include "RecordingDialogs.h"
#include "ui/controls/TEdit.h"
#include "ui/controls/TSpinEdit.h"
#include "core/Consiste.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Four controls in a row, in tab order: edit, masked edit, spin edit, edit.
class RowForm : public TForm
{
public:
    // Places the controls 90 pixels apart from x = 5, so they start at 5, 95, 185 and 275 and the
    // last ends at 355, inside the width of 400.
    RowForm()
    {
        resize(400, 60);
        for (TWinControl* c : controls())
            c->widget()->setParent(this);
        first->setObjectName(QStringLiteral("first"));
        masked->setObjectName(QStringLiteral("masked"));
        spin->setObjectName(QStringLiteral("spin"));
        last->setObjectName(QStringLiteral("last"));
        int x = 5;
        for (TWinControl* c : controls()) {
            c->widget()->setGeometry(x, 5, 80, 22);
            x += 90;
        }
        spin->setMaxValue(10);
    }
    // The order matters: MoveCase indexes this list, and the Tab cases expect the focus to travel
    // through it from left to right.
    std::vector<TWinControl*> controls() { return {first, masked, spin, last}; }

    TEdit* first = new TEdit;
    TMaskEdit* masked = new TMaskEdit;
    TSpinEdit* spin = new TSpinEdit;
    TEdit* last = new TEdit;
};

// Names the focused control for failure messages. The focus may sit on an inner widget, so the
// owning control is looked up first; a widget with no owner gives its own name, and no focus gives
// an empty string.
QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    TWinControl* c = w ? TWinControl::owning(w) : nullptr;
    return c ? c->widget()->objectName() : (w ? w->objectName() : QString());
}

class FocusExit : public ::testing::Test
{
protected:
    MdiHost host;
    RowForm* form = host.open<RowForm>();
};

// Positions in RowForm::controls(). Tab chooses its own target, so a case with byMouse false must
// name the next control in the row as to, or 0 after 3; a mouse case may jump anywhere.
struct MoveCase
{
    int from;
    int to;
    bool byMouse;
};

class FocusMove : public FocusExit, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(FocusMove, ExitOfTheLeftControlRunsWithTheEnteredOneFocused)
{
    const MoveCase c = GetParam();
    TWinControl* from = form->controls()[c.from];
    TWinControl* to = form->controls()[c.to];
    // The starting focus is set before the handlers are attached, so only the move under test can
    // add to exits.
    from->SetFocus();
    ASSERT_TRUE(from->Focused());

    QStringList exits;
    bool enteredHadFocus = false;
    // All four controls get a handler, not just the one being left, so a stray exit from another
    // control would lengthen the list and fail the comparison. The loop variable is captured by
    // value because the handlers run after the loop has ended.
    for (TWinControl* control : form->controls())
        control->OnExit = [&, control](QObject* sender) {
            EXPECT_EQ(sender, control->widget());
            exits << control->widget()->objectName();
            enteredHadFocus = to->Focused() && !from->Focused();
        };

    // QTest sends the click straight to the widget it is given, so a control with a focus proxy
    // has to be clicked on that proxy. For the same reason Tab goes to the widget that really
    // holds the focus, which may be inside the control.
    if (c.byMouse)
        QTest::mouseClick(to->widget()->focusProxy() ? to->widget()->focusProxy() : to->widget(),
                          Qt::LeftButton);
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    EXPECT_EQ(exits, QStringList{from->widget()->objectName()});
    EXPECT_TRUE(enteredHadFocus);
    EXPECT_TRUE(to->Focused());
}

INSTANTIATE_TEST_SUITE_P(Controls, FocusMove,
                         ::testing::Values(MoveCase{0, 1, false}, MoveCase{1, 2, false},
                                           MoveCase{2, 3, false}, MoveCase{3, 0, false}, MoveCase{0, 3, true},
                                           MoveCase{2, 0, true}),
                         [](const auto& info) {
                             // Builds names such as "0to1ByTab" and "2to0ByMouse"; the suffix
                             // keeps a Tab case and a mouse case between the same controls apart.
                             return std::to_string(info.param.from) + "to" + std::to_string(info.param.to) +
                                    (info.param.byMouse ? "ByMouse" : "ByTab");
                         });

TEST_F(FocusExit, NoExitWhenAModalMessageBoxOpensFromAHandler)
{
    RealDialogs real;
    int exits = 0;
    form->first->OnExit = [&](QObject*) { ++exits; };
    form->first->OnKeyDown = [&](QObject*, int& key, TShiftState) {
        if (key == VK::F9)
            QMessageBox::information(form, QStringLiteral("Teste"), QStringLiteral("Mensagem"));
    };
    form->first->SetFocus();
    // Must exist before the key is sent: the message box runs its own event loop inside keyClick,
    // so the call returns only once something has closed the box.
    ModalBoxCloser closer;
    QTest::keyClick(form->first, Qt::Key_F9);
    // The offscreen platform has no window manager to hand the activation back: do as one would.
    form->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));

    EXPECT_EQ(closer.closed, 1);
    EXPECT_TRUE(closer.focusWasInBox);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(form->first->Focused()) << focusName().toStdString();
}

TEST_F(FocusExit, NoExitWhenAnotherMdiWindowIsActivated)
{
    RowForm* other = host.open<RowForm>();
    other->last->SetFocus(); // remembered as the other window's focus
    host.activate(form);
    form->masked->SetFocus();
    int exits = 0;
    // Handlers go on both windows only after the focus has been set up in each, so the moves made
    // while preparing are not counted. The failure text names the window and control whose exit
    // ran, which the bare count could not tell.
    for (RowForm* f : {form, other})
        for (TWinControl* c : f->controls())
            c->OnExit = [&, f, c](QObject*) {
                ++exits;
                ADD_FAILURE() << "exit of " << (f == form ? "form." : "other.")
                              << c->widget()->objectName().toStdString() << " focus now "
                              << focusName().toStdString();
            };

    host.activate(other);
    // The focus returns to the control each window had when it was left: last in the other window,
    // then masked in form.
    EXPECT_TRUE(other->last->Focused());
    host.activate(form);
    EXPECT_TRUE(form->masked->Focused());
    EXPECT_EQ(exits, 0);
}

TEST_F(FocusExit, NoExitWhenTheWindowCloses)
{
    RowForm* other = host.open<RowForm>();
    host.activate(form);
    form->spin->SetFocus();
    int exits = 0;
    for (RowForm* f : {form, other})
        for (TWinControl* c : f->controls())
            c->OnExit = [&, f, c](QObject*) {
                ++exits;
                ADD_FAILURE() << "exit of " << (f == form ? "form." : "other.")
                              << c->widget()->objectName().toStdString() << " focus now "
                              << focusName().toStdString();
            };
    form->subWindow()->close();
    // Lets events queued by the close run before counting, so an exit that came late would still
    // be seen. After the close the test reads only the other window.
    QApplication::processEvents();
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(other->subWindow()->isVisible());
}

// Both edits hold bad values: leaving either one shows its message and aborts.
struct AbortCase
{
    const char* name;
    bool realDialogs;
    bool byMouse;
};

class AbortedExit : public FocusExit, public ::testing::WithParamInterface<AbortCase>
{
};

// Both edits abort when left, which is what makes bouncing visible: if putting the focus back in
// first counted as leaving masked, the handler of masked would run too and exits would hold a
// second name. The three cases run the same steps with recorded or real message boxes and with Tab
// or mouse.
TEST_P(AbortedExit, OneMessageAndTheFocusBackInTheFirstWithoutBouncing)
{
    const AbortCase c = GetParam();
    // Either recording is set, or closer and real are; the checks below use recording being null
    // to tell which kind of dialog ran.
    std::unique_ptr<RecordingDialogs> recording;
    std::unique_ptr<ModalBoxCloser> closer;
    std::unique_ptr<RealDialogs> real;
    if (c.realDialogs) {
        real = std::make_unique<RealDialogs>();
        closer = std::make_unique<ModalBoxCloser>();
    } else
        recording = std::make_unique<RecordingDialogs>();

    // After a real box the offscreen platform has no window manager to hand the activation back.
    const auto settle = [&] {
        QApplication::processEvents();
        if (c.realDialogs) {
            form->window()->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        }
    };
    QStringList exits;
    // The casts give both pointers one type, which the braced list needs for its elements. The
    // handlers capture e by value as the loop variable does not outlive its pass.
    for (TEdit* e : {static_cast<TEdit*>(form->first), static_cast<TEdit*>(form->masked)})
        e->OnExit = [&, e](QObject*) {
            exits << e->objectName();
            Consiste::MensErro(QStringLiteral("Valor inválido em ") + e->objectName(), true);
        };
    form->first->SetFocus();
    if (c.byMouse)
        QTest::mouseClick(form->masked, Qt::LeftButton);
    else
        QTest::keyClick(form->first, Qt::Key_Tab);
    settle();

    EXPECT_EQ(exits, QStringList{QStringLiteral("first")});
    EXPECT_TRUE(form->first->Focused()) << "focus on " << focusName().toStdString();
    if (recording) {
        EXPECT_EQ(recording->texts(), QStringList{QStringLiteral("Valor inválido em first")});
        // The focus noted with the message is already on masked, showing that the exit handler
        // runs after the move and that the focus is then taken back.
        EXPECT_EQ(recording->shown.at(0).focus, QStringLiteral("masked"))
            << "the message came before the move";
    } else {
        EXPECT_EQ(closer->closed, 1);
        EXPECT_TRUE(closer->focusWasInBox);
    }

    // The next attempt is a move of its own: again one message, again back.
    QTest::keyClick(form->first, Qt::Key_Tab);
    settle();
    EXPECT_EQ(exits, (QStringList{QStringLiteral("first"), QStringLiteral("first")}));
    EXPECT_TRUE(form->first->Focused());
}

INSTANTIATE_TEST_SUITE_P(Controls, AbortedExit,
                         ::testing::Values(AbortCase{"RecordedByTab", false, false},
                                           AbortCase{"RecordedByMouse", false, true},
                                           AbortCase{"RealMessageBoxByTab", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FocusExit, AnExitThatPassesLetsTheMoveStand)
{
    RecordingDialogs dialogs;
    int exits = 0;
    form->first->OnExit = [&](QObject*) { ++exits; };
    // This handler would show a message if it ran, so the empty dialog list proves that entering
    // masked did not also count as leaving it.
    form->masked->OnExit = [&](QObject*) { Consiste::MensErro(QStringLiteral("Ruim"), true); };
    form->first->SetFocus();
    QTest::keyClick(form->first, Qt::Key_Tab);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(form->masked->Focused());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FocusExit, AnErrorOtherThanAbortIsShownOnceAndAlsoAbandonsTheMove)
{
    RecordingDialogs dialogs;
    // The exception must not reach the test through keyClick: it is expected to end up as one
    // "error" dialog with its text, and the focus stays in first just as after an abort.
    form->first->OnExit = [&](QObject*) { throw std::runtime_error("falhou"); };
    form->first->SetFocus();
    QTest::keyClick(form->first, Qt::Key_Tab);
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")), QStringList{QStringLiteral("falhou")});
    EXPECT_TRUE(form->first->Focused());
}

} // namespace

namespace {

// With a window manager the window is handed its activation back only after the message of an
// aborted exit has closed, and Qt then focuses the control that was being entered.
TEST_F(FocusExit, AnAbortedExitKeepsTheFocusWhenTheActivationComesBackLate)
{
    RecordingDialogs dialogs;
    int exits = 0;
    form->first->OnExit = [&](QObject*) {
        ++exits;
        Consiste::MensErro(QStringLiteral("Ruim"), true);
    };
    form->first->SetFocus();
    QTest::keyClick(form->first, Qt::Key_Tab);
    ASSERT_TRUE(form->first->Focused());

    // A separate window takes the activation away, standing in for a message box that has closed
    // while its activation is still on the way back.
    QWidget box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    // While box is active this only sets which control the form's window will focus once it is
    // activated again.
    form->masked->setFocus(); // where the late activation would land
    box.hide();
    form->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));

    EXPECT_TRUE(form->first->Focused()) << "focus on " << focusName().toStdString();
    // Going back to first from masked must not run the exit a second time, so the count and the
    // single message are still those of the Tab press.
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Ruim")});

    // The redirection is spent: a move of the user's own is a move again.
    form->first->OnExit = nullptr;
    QTest::keyClick(form->first, Qt::Key_Tab);
    EXPECT_TRUE(form->masked->Focused());
}

} // namespace
