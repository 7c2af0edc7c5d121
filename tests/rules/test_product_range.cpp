// The product range as the user works it: typing, leaving, picking, closing.
#include "WindowFixture.h"

#include <QApplication>
#include <QTest>

namespace {

class ProductRangeTest : public WindowFixture
{
};

TEST_F(ProductRangeTest, TypingOrDeletingOneCharacterEmptiesTheName)
{
    clickInto(w->medCdProdutoIni);
    // setText puts in the complete code, dots included; the name appears when the edit is left.
    w->medCdProdutoIni->setText(QStringLiteral("01.9.."));
    tab(); // leaving shows the name
    ASSERT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral("Arroz tipo 1 5kg"));
    clickInto(w->medCdProdutoIni);
    QTest::keyClick(w->medCdProdutoIni, Qt::Key_Home);
    QTest::keyClick(w->medCdProdutoIni, Qt::Key_Delete);
    // The name goes at the keystroke itself, before the edit is left, so it does not stay beside a
    // code it no longer belongs to.
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral(""));

    // The name box is already empty here, so a marker is put in to show that the typed character
    // clears it as well.
    w->edtNmProdutoIni->setText(QStringLiteral("x"));
    QTest::keyClick(w->medCdProdutoIni, Qt::Key_Home);
    type(QStringLiteral("5"));
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral(""));
}

// A row of the table: what is typed into the first code edit, and the message, name and focus
// expected after Tab.
struct LeaveCase
{
    const char* label;
    const char* keys; // typed into the initial code edit
    QString message;  // empty: none
    QString name;     // the name box afterwards
    const char* focus;
};

// Just digits are typed and the edit supplies the dots: "019" becomes 01.9.. and the eleven digits
// of "01020030004" become 01.02.003.0004. An empty code is allowed and leaves without a message,
// while an unknown one brings the focus back.
const LeaveCase kLeaveCases[] = {
    {"empty", "", {}, QStringLiteral(""), "medCdProdutoFin"},
    {"known code", "019", {}, QStringLiteral("Arroz tipo 1 5kg"), "medCdProdutoFin"},
    {"full code", "01020030004", {}, QStringLiteral("Açúcar cristal 1kg"), "medCdProdutoFin"},
    {"unknown code", "0505", QStringLiteral("Produto não cadastrado."), QStringLiteral(""),
     "medCdProdutoIni"},
};

class LeaveTest : public WindowFixture, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(LeaveTest, TabOutOfTheInitialCode)
{
    const LeaveCase& c = GetParam();
    clickInto(w->medCdProdutoIni);
    // Home puts the cursor on the first position, so the digits fill the picture from its start
    // wherever the click landed.
    QTest::keyClick(w->medCdProdutoIni, Qt::Key_Home);
    type(QString::fromLatin1(c.keys));
    // Kept for the last check: leaving the edit must not alter the code, not even a wrong one.
    const QString typed = w->medCdProdutoIni->Text();
    QStringList focusWhileShown;
    // Notes the focus at the moment a message appears, which differs from where it ends up.
    dialogs->onShown = [&](const RecordingDialogs::Shown& s) { focusWhileShown << s.focus; };
    tab();

    EXPECT_EQ(dialogs->texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    if (!c.message.isEmpty()) {
        // The message comes when the focus has already reached the final code edit; it returns to
        // the initial one afterwards.
        EXPECT_EQ(focusWhileShown, QStringList{QStringLiteral("medCdProdutoFin")}) << "shown on the way out";
    }
    EXPECT_EQ(w->edtNmProdutoIni->Text(), c.name);
    EXPECT_EQ(focusName(), QString::fromUtf8(c.focus));
    EXPECT_EQ(w->medCdProdutoIni->Text(), typed);
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveTest, ::testing::ValuesIn(kLeaveCases),
    [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

TEST_F(ProductRangeTest, LeavingAgainShowsTheSameName)
{
    // Clicking into one code edit leaves the other, which is what looks up the name. The second
    // round leaves with an unchanged code and must neither clear the name nor complain.
    clickInto(w->medCdProdutoFin);
    w->medCdProdutoFin->setText(QStringLiteral("02.01.001.0001"));
    clickInto(w->medCdProdutoIni);
    EXPECT_EQ(w->edtNmProdutoFin->Text(), QStringLiteral("Café torrado e moído 500g"));
    clickInto(w->medCdProdutoFin);
    clickInto(w->medCdProdutoIni);
    EXPECT_EQ(w->edtNmProdutoFin->Text(), QStringLiteral("Café torrado e moído 500g"));
    EXPECT_TRUE(dialogs->shown.empty());
}

// The initial code 02.01.001.0001 lies after the final 01.9.., yet each edit checks just its own
// code on leaving, so both names appear without a message.
TEST_F(ProductRangeTest, AReversedRangeIsAcceptedOnLeaving)
{
    clickInto(w->medCdProdutoIni);
    w->medCdProdutoIni->setText(QStringLiteral("02.01.001.0001"));
    tab();
    w->medCdProdutoFin->setText(QStringLiteral("01.9.."));
    tab();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral("Café torrado e moído 500g"));
    EXPECT_EQ(w->edtNmProdutoFin->Text(), QStringLiteral("Arroz tipo 1 5kg"));
}

TEST_F(ProductRangeTest, APickWritesCodeAndNameAndTheNameSurvives)
{
    int changes = 0;
    // The window's own handler is kept and called from the counting one, so its clearing of the
    // name still happens. The pick must therefore write the name after the code, or the name would
    // be lost.
    const TNotifyEvent change = w->medCdProdutoIni->OnChange;
    w->medCdProdutoIni->OnChange = [&](QObject* s) {
        ++changes;
        change(s);
    };
    // The final line is filled beforehand, to show that a pick for the initial line leaves it
    // alone.
    w->medCdProdutoFin->setText(QStringLiteral("01.9.."));
    w->edtNmProdutoFin->setText(QStringLiteral("Arroz tipo 1 5kg"));
    dialogs->lookupAnswers.push_back(pickCode(QStringLiteral("01.10..")));

    QTest::mouseClick(w->sbtProdIni, Qt::LeftButton);

    EXPECT_EQ(dialogs->texts(QStringLiteral("lookup")), QStringList{QStringLiteral("Produto")});
    EXPECT_EQ(w->medCdProdutoIni->Text(), QStringLiteral("01.10.."));
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral("Feijão carioca 1kg"));
    // One change means that the code was written in a single step, not cleared first and then set.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(w->medCdProdutoFin->Text(), QStringLiteral("01.9..")) << "the other line is untouched";
    EXPECT_EQ(w->edtNmProdutoFin->Text(), QStringLiteral("Arroz tipo 1 5kg"));
}

TEST_F(ProductRangeTest, APickOfTheSameCodeStillShowsTheName)
{
    w->medCdProdutoFin->setText(QStringLiteral("01.10.."));
    int changes = 0;
    // Installed after the setText above, so that the set-up is not counted. Picking the code
    // already there raises no change, and the name still has to be written.
    w->medCdProdutoFin->OnChange = [&](QObject*) { ++changes; };
    dialogs->lookupAnswers.push_back(pickCode(QStringLiteral("01.10..")));

    QTest::mouseClick(w->sbtProdFin, Qt::LeftButton);

    EXPECT_EQ(changes, 0);
    EXPECT_EQ(w->edtNmProdutoFin->Text(), QStringLiteral("Feijão carioca 1kg"));
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral(""));
}

TEST_F(ProductRangeTest, NoPickChangesNothing)
{
    w->medCdProdutoIni->setText(QStringLiteral("01.9.."));
    w->edtNmProdutoIni->setText(QStringLiteral("Arroz tipo 1 5kg"));
    QTest::mouseClick(w->sbtProdIni, Qt::LeftButton); // no scripted answer: the user cancels
    EXPECT_EQ(dialogs->texts(QStringLiteral("lookup")).size(), 1);
    EXPECT_EQ(w->medCdProdutoIni->Text(), QStringLiteral("01.9.."));
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral("Arroz tipo 1 5kg"));
}

// A bad code keeps the focus, but the lookup button and closing the window stay usable.
TEST_F(ProductRangeTest, ABadCodeStillLetsTheUserPickOrClose)
{
    // The code 05.05 is unknown, so leaving by Tab would raise a message. Clicking the lookup
    // button must not, and the picked code replaces the bad one.
    clickInto(w->medCdProdutoIni);
    type(QStringLiteral("0505"));
    dialogs->lookupAnswers.push_back(pickCode(QStringLiteral("01.9..")));
    QTest::mouseClick(w->sbtProdIni, Qt::LeftButton);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Produto")}) << "the lookup, and no exit message";
    EXPECT_EQ(w->medCdProdutoIni->Text(), QStringLiteral("01.9.."));
    EXPECT_EQ(focusName(), QStringLiteral("medCdProdutoIni"));

    w->medCdProdutoIni->setText(QStringLiteral("05.05"));
    dialogs->shown.clear();
    // The QPointer turns null when the window is destroyed, which happens once the deferred delete
    // is delivered below.
    const QPointer<TfrmPedColPrecReg> window = w;
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(window.isNull()) << "freed by its close";
    // The window no longer exists, and a null w keeps TearDown from touching it.
    w = nullptr;
}

} // namespace

// The final code follows the same rule as the initial one: an unknown code gives the message and
// the focus comes back, even when Tab leads out of the product range.
TEST_F(ProductRangeTest, TabOutOfABadFinalCodeIntoTheReportListIsRefused)
{
    clickInto(w->medCdProdutoFin);
    QTest::keyClick(w->medCdProdutoFin, Qt::Key_Home);
    type(QStringLiteral("0505"));
    tab();

    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Produto não cadastrado.")});
    EXPECT_EQ(focusName(), QStringLiteral("medCdProdutoFin"));
}
