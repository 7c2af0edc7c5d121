// Region and buyer lists on the real window: the three states, the search button and F9, the title
// handed to the picker and the list that the next pick receives.
#include "FilterWindow.h"
#include "ui/dialogs/ListPicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {

// One filter's controls and texts; the region and buyer filters run the same tests.
struct Filter
{
    // Also becomes the suffix of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Members are named by pointer because this table is built before a window exists; each test
    // applies them to its own window.
    TRadioButton* TfrmPedColPrecReg::*all;
    TRadioButton* TfrmPedColPrecReg::*lista;
    TButtonFlat* TfrmPedColPrecReg::*search;
    // Returns "T" for all, an empty text while a list is chosen but nothing is picked, or the
    // picked codes with a comma before, between and after them.
    QString (TfrmPedColPrecReg::*list)() const;
    const char* caption;
    const char* notice;
    // Spliced into the DELETE statement that empties the table, so it must be the exact table
    // name.
    const char* table;
};

// Makes a failure show the filter's name, where googletest would otherwise dump the bytes of the
// struct.
void PrintTo(const Filter& f, std::ostream* os)
{
    *os << f.name;
}

const Filter kFilters[] = {
    {"regioes", &TfrmPedColPrecReg::rbtTodosRegi, &TfrmPedColPrecReg::rbtListaRegi,
     &TfrmPedColPrecReg::sbtRegiao, &TfrmPedColPrecReg::listaRegi, "Região", "Não há região cadastrada.",
     "REGIAO"},
    {"compradores", &TfrmPedColPrecReg::rbtTodosComp, &TfrmPedColPrecReg::rbtListaComp,
     &TfrmPedColPrecReg::sbtComprador, &TfrmPedColPrecReg::listaComp, "Comprador",
     "Não há comprador cadastrado.", "COMPRADOR"},
};

class ListFilter : public FilterWindow, public ::testing::WithParamInterface<Filter>
{
protected:
    // The dot binds tighter than ->*, so the member pointer is fetched from the parameter first
    // and then applied to the window.
    TRadioButton* all() const { return w->*GetParam().all; }
    TRadioButton* lista() const { return w->*GetParam().lista; }
    TButtonFlat* search() const { return w->*GetParam().search; }
    // The outer brackets are needed: without them the call would bind before ->* and not compile.
    QString list() const { return (w->*GetParam().list)(); }
    void click(QWidget* widget)
    {
        // Aims at the left edge at mid-height, which suits both the radio buttons and the search
        // button whatever their height.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
    }
};

TEST_P(ListFilter, MovesBetweenAllPendingAndPicked)
{
    EXPECT_TRUE(all()->isChecked());
    EXPECT_FALSE(search()->isEnabled());
    EXPECT_EQ(list(), QStringLiteral("T"));

    click(lista()); // All -> Pending
    EXPECT_TRUE(lista()->isChecked());
    EXPECT_TRUE(search()->isEnabled());
    EXPECT_EQ(list(), QString());

    // The buyer run gets this code too, though its buyers are OP1 and OP2: a scripted answer is
    // not matched against the rows.
    dialogs->pickListAnswers.push_back(QStringLiteral(",01,"));
    click(search()); // Pending -> Picked
    EXPECT_EQ(list(), QStringLiteral(",01,"));

    click(lista()); // already checked: the pick stays
    EXPECT_EQ(list(), QStringLiteral(",01,"));

    // An empty answer is a confirmed pick of nothing and clears the list. It differs from having
    // no answer queued, which counts as a cancel and keeps the list.
    dialogs->pickListAnswers.push_back(QString());
    click(search()); // a pick that leaves nothing: Pending again
    EXPECT_EQ(list(), QString());
    dialogs->pickListAnswers.push_back(QStringLiteral(",02,"));
    click(search());
    EXPECT_EQ(list(), QStringLiteral(",02,"));

    click(all()); // Picked -> All: the pick is gone
    EXPECT_EQ(list(), QStringLiteral("T"));
    EXPECT_FALSE(search()->isEnabled());
    click(lista());
    EXPECT_EQ(list(), QString()); // not the earlier pick
}

TEST_P(ListFilter, CancelKeepsThePickAndTheNextPickReceivesIt)
{
    click(lista());
    dialogs->pickListAnswers.push_back(QStringLiteral(",01,02,"));
    click(search());
    click(search()); // no answer: cancelled
    EXPECT_EQ(list(), QStringLiteral(",01,02,"));
    // The first pick starts from an empty list and the second from the codes already picked, so
    // the picker can show them ticked.
    EXPECT_EQ(picks().incoming, (QStringList{QString(), QStringLiteral(",01,02,")}));
    EXPECT_EQ(dialogs->texts(QStringLiteral("pickList")),
              (QStringList{QString::fromUtf8(GetParam().caption), QString::fromUtf8(GetParam().caption)}));
}

// One key press and whether it should open the picker.
struct Modifiers
{
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    bool opens;
};

TEST_P(ListFilter, F9OnTheFocusedListOpensThePickerWhateverTheModifiers)
{
    click(lista());
    const Modifiers cases[] = {{Qt::NoModifier, Qt::Key_F9, true},
                               {Qt::ShiftModifier, Qt::Key_F9, true},
                               {Qt::ControlModifier, Qt::Key_F9, true},
                               {Qt::AltModifier, Qt::Key_F9, true},
                               {Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_F9, true},
                               {Qt::NoModifier, Qt::Key_F8, false},
                               {Qt::NoModifier, Qt::Key_F10, false},
                               {Qt::NoModifier, Qt::Key_Return, false}};
    for (const Modifiers& c : cases) {
        // The focus is set again for each case, as a picker or a key such as Return may have moved
        // it.
        lista()->setFocus();
        ASSERT_TRUE(lista()->hasFocus());
        // The dialogs recorded so far are subtracted, so each case is judged by what its own key
        // press added: one or none.
        const size_t before = dialogs->shown.size();
        dialogs->pickListAnswers.push_back(QStringLiteral(",01,"));
        QTest::keyClick(lista(), c.key, c.modifiers);
        EXPECT_EQ(dialogs->shown.size() - before, c.opens ? 1u : 0u) << c.key << " " << c.modifiers.toInt();
        if (c.opens) {
            EXPECT_EQ(dialogs->shown.back().text, QString::fromUtf8(GetParam().caption));
        }
        // Keys that open nothing leave their answer queued; without this the next pick would take
        // it.
        dialogs->pickListAnswers.clear();
    }
    EXPECT_EQ(list(), QStringLiteral(",01,"));
}

TEST_P(ListFilter, F9OnAFocusedButUncheckedListOpensNothing)
{
    // Pressed on "Lista" and released off it: the radio has the focus and stays unchecked.
    QTest::mousePress(lista(), Qt::LeftButton, {}, QPoint(5, lista()->height() / 2));
    // The release lands 40 pixels past the right edge, so Qt gives up the click but leaves the
    // focus where the press put it.
    QTest::mouseMove(lista(), QPoint(lista()->width() + 40, lista()->height() / 2));
    QTest::mouseRelease(lista(), Qt::LeftButton, {}, QPoint(lista()->width() + 40, lista()->height() / 2));
    ASSERT_TRUE(lista()->hasFocus());
    ASSERT_FALSE(lista()->isChecked());
    ASSERT_TRUE(all()->isChecked());

    // Queued so that a picker opened by mistake would change the list and be noticed. Unused here,
    // the answer serves the F9 at the end of the test.
    dialogs->pickListAnswers.push_back(QStringLiteral(",01,"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_EQ(list(), QStringLiteral("T")); // the report takes what the window shows: all
    EXPECT_TRUE(all()->isChecked());
    EXPECT_FALSE(search()->isEnabled());

    click(lista()); // chosen: F9 opens the picker again
    lista()->setFocus();
    QTest::keyClick(lista(), Qt::Key_F9);
    EXPECT_EQ(dialogs->texts(QStringLiteral("pickList")), QStringList{QString::fromUtf8(GetParam().caption)});
    EXPECT_EQ(list(), QStringLiteral(",01,"));
}

TEST_P(ListFilter, EachPickRereadsTheTableAndAnEmptyTableShowsTheNotice)
{
    click(lista());
    // No answers are queued in this test, so these picks are cancelled; the rows are counted all
    // the same, since the recorder counts before it answers.
    click(search());
    // Adds one buyer, with the operator it refers to, and one region, so the same "one more row"
    // holds for both filters.
    write({QStringLiteral("INSERT INTO OPERADOR VALUES ('OP9', 'Novo')"),
           QStringLiteral("INSERT INTO COMPRADOR VALUES ('OP9')"),
           QStringLiteral("INSERT INTO REGIAO VALUES ('09', 'Nova')")});
    click(search());
    ASSERT_EQ(picks().rowsSeen.size(), 2u);
    EXPECT_EQ(picks().rowsSeen[1], picks().rowsSeen[0] + 1);

    write({QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(GetParam().table))});
    // Forgets the two earlier picks, so the comparison below proves that the notice is shown in
    // place of the picker and not beside it.
    dialogs->shown.clear();
    click(search());
    EXPECT_EQ(dialogs->texts(), QStringList{QString::fromUtf8(GetParam().notice)});
    EXPECT_EQ(dialogs->shown.at(0).kind, QStringLiteral("info"));
    EXPECT_EQ(list(), QString());
}

INSTANTIATE_TEST_SUITE_P(BothFilters, ListFilter, ::testing::ValuesIn(kFilters),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameters are matched with or without a number after the name, and the untouched buyer filter
// still yields "T". Decoding %2C to a comma would split the code A%2C1 in two, so the text must
// pass through as it is.
TEST_F(FilterWindow, ThePickedListReachesEveryListParameterUnchanged)
{
    QTest::mouseClick(w->rbtListaRegi, Qt::LeftButton, {}, QPoint(5, 8));
    dialogs->pickListAnswers.push_back(QStringLiteral(",A%2C1,02,"));
    QTest::mouseClick(w->sbtRegiao, Qt::LeftButton);
    TParams params;
    params.add(QStringLiteral("L_CDREGIAO"));
    params.add(QStringLiteral("L_CDREGIAO17"));
    params.add(QStringLiteral("L_CDCOMPRADOR3"));
    // Starts as true so that a hook which resets the flag would be noticed.
    bool handled = true;
    w->rpddPadraoBeforeGetQueryParams(params, handled);
    EXPECT_EQ(params.ParamByName(QStringLiteral("L_CDREGIAO")).AsString(), QStringLiteral(",A%2C1,02,"));
    EXPECT_EQ(params.ParamByName(QStringLiteral("L_CDREGIAO17")).AsString(), QStringLiteral(",A%2C1,02,"));
    EXPECT_EQ(params.ParamByName(QStringLiteral("L_CDCOMPRADOR3")).AsString(), QStringLiteral("T"));
    EXPECT_TRUE(handled);
}

// The real picker behind the window's F9.
class RealPickerDialogs : public RecordingDialogs
{
public:
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption, QString& list) override
    {
        // Recorded before the call because exec returns only when the picker closes.
        shown.push_back({QStringLiteral("pickList"), caption, QString()});
        return ListPicker::exec(nullptr, source, keyField, caption, list);
    }
};

// The dialogs made here are not a PickRecorder, so picks(), which casts without a check, must not
// be used in these tests.
class RealPickerWindow : public FilterWindow
{
protected:
    std::unique_ptr<RecordingDialogs> makeDialogs() const override { return std::make_unique<RealPickerDialogs>(); }
};

// "Lista", F9, "sul", Space, Enter: the picker says nothing is ticked instead of confirming nothing;
// Ctrl+Space ticks the highlighted row from the search box and Enter brings it to the window.
TEST_F(RealPickerWindow, AKeyboardUserFindsAndTicksARegionFromTheSearchBox)
{
    clickInto(w->rbtListaRegi);
    ASSERT_TRUE(w->rbtListaRegi->isChecked());
    bool stayedOpen = false;
    // F9 below does not return while the picker is open, so the keys for it are sent from a timer
    // that fires inside the picker's own event loop. The locals captured by reference are still
    // alive then.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ListPickerDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no picker open";
            return;
        }
        auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("edtPesquisa"));
        QTest::keyClicks(search, QStringLiteral("sul"));
        // A plain Space is typed into the search box and ticks nothing, so the Enter after it
        // meets an empty pick.
        QTest::keyClick(search, Qt::Key_Space);
        QTest::keyClick(search, Qt::Key_Return);
        // Kept for later, because by the time F9 returns the picker has closed.
        stayedOpen = dialog->isVisible();
        QTest::keyClick(search, Qt::Key_Space, Qt::ControlModifier);
        QTest::keyClick(search, Qt::Key_Return);
        // Closing a picker that is still open lets F9 return; otherwise the test would hang
        // instead of failing.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the picker stayed open";
            dialog->reject();
        }
    });
    QTest::keyClick(w->rbtListaRegi, Qt::Key_F9);
    EXPECT_TRUE(stayedOpen) << "Enter on an empty pick did not confirm it";
    // "Sul" is region 01 in the seeded rows; the label shows the number of codes picked and then
    // the codes.
    EXPECT_EQ(w->listaRegi(), QStringLiteral(",01,"));
    EXPECT_EQ(w->lblListaRegi->text(), QStringLiteral("1: 01"));
}

} // namespace
