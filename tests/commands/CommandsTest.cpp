// The four report commands on the real window: the focus placed by a click or Tab, the command
// given by its button (which takes no focus) or by its shortcut, the message seen with the focus
// the user had while it was shown.
#include "WindowFixture.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace {

enum class Command { Print, Preview, SaveAs, Edit };
enum class Via { Button, Shortcut };

// The texts are compared whole with what the window shows, so a change of wording there must be
// made here too.
const QString kProdFinDeve = QStringLiteral("Produto final deve ser informado.");
const QString kDataIniDeve = QStringLiteral("Validade inicial deve ser informada.");
const QString kDtMe = QStringLiteral("Validade inicial deve ser menor ou igual a validade final.");
const QString kRegiDeve = QStringLiteral("Região deve ser informada.");
const QString kNotFound = QStringLiteral("Produto não cadastrado.");
// The edit-report command on an empty date: whatever the date edit says of an empty text.
const QString kEmptyDateRule = QStringLiteral("<empty date>");

// What one command should lead to. The focus is given by object name, and focusAfter is checked
// even when no message is expected.
struct Outcome
{
    QString message;       // empty: none, the base window acts
    const char* focusShown; // focus while the message is up
    const char* focusAfter;
};

// One set of filters with two expected outcomes, because the edit command applies fewer rules than
// the other three: in the table it lets reversed dates and an unpicked region list pass.
struct CommandCase
{
    const char* label;
    const char* codeIni;
    const char* codeFin;
    bool dateIniEmpty;
    bool datesReversed;
    bool regionList; // "Lista" chosen, nothing picked
    const char* focusOn;
    bool byTab; // the focus reached by Tab from the previous control, else by a click
    Outcome report; // print, preview, save as
    Outcome edit;
    QString nameIni, nameFin; // after the command
};

// The first two rows have the same filters and differ in the focus alone. With the focus in the
// empty final code, that field's message comes first; with it on a region button, the initial
// date's does. They pin the order in which the rules run.
const CommandCase kCases[] = {
    {"final code missing, focus in it", "01.9..", "", true, false, false, "medCdProdutoFin", true,
     {kProdFinDeve, "medCdProdutoFin", "medCdProdutoFin"},
     {kEmptyDateRule, "medCdProdutoFin", "depDataIni"},
     QStringLiteral("Arroz tipo 1 5kg"), ""},
    {"same filters, focus on a region button", "01.9..", "", true, false, false, "rbtTodosRegi", false,
     {kDataIniDeve, "rbtTodosRegi", "depDataIni"},
     {kEmptyDateRule, "rbtTodosRegi", "depDataIni"},
     "", ""},
    {"dates reversed, focus in the final date", "", "", false, true, false, "depDataFin", false,
     {kDtMe, "depDataFin", "depDataIni"},
     {{}, "", "depDataFin"},
     "", ""},
    {"fields pass, regions unpicked", "01.10..", "01.9..", false, false, true, "rbtCodigo", false,
     {kRegiDeve, "rbtListaRegi", "rbtListaRegi"},
     {{}, "", "rbtCodigo"},
     QStringLiteral("Feijão carioca 1kg"), QStringLiteral("Arroz tipo 1 5kg")},
    {"regions unpicked, no products", "", "", false, false, true, "rbtCodigo", false,
     {kRegiDeve, "rbtListaRegi", "rbtListaRegi"},
     {{}, "", "rbtCodigo"},
     "", ""},
    {"unknown initial code", "05.05.005.0005", "01.9..", false, false, false, "rbtTodosRegi", false,
     {kNotFound, "rbtTodosRegi", "medCdProdutoIni"},
     {kNotFound, "rbtTodosRegi", "medCdProdutoIni"},
     "", ""},
    {"everything in order", "01.02.003.000", "01.02.003.0004", false, false, false, "medCdProdutoIni", false,
     {{}, "", "medCdProdutoIni"},
     {{}, "", "medCdProdutoIni"},
     QStringLiteral("Açúcar refinado 1kg"), QStringLiteral("Açúcar cristal 1kg")},
};

using Param = std::tuple<CommandCase, Command, Via>;

// Each test takes one table row, one command and one way of giving it.
class CommandTest : public WindowTest, public ::testing::WithParamInterface<Param>
{
protected:
    QToolButton* button(Command c) const
    {
        switch (c) {
        case Command::Print: return w->sbtPrint;
        case Command::Preview: return w->sbtPreview;
        case Command::SaveAs: return w->sbtSalvarComo;
        case Command::Edit: return w->sbtReportEdit;
        }
        return nullptr;
    }
    static Qt::Key shortcutKey(Command c)
    {
        switch (c) {
        case Command::Print: return Qt::Key_P;
        case Command::Preview: return Qt::Key_I;
        case Command::SaveAs: return Qt::Key_S;
        case Command::Edit: return Qt::Key_E;
        }
        return Qt::Key_unknown;
    }
};

TEST_P(CommandTest, RulesInFocusOrderThenTheBaseWindow)
{
    const auto& [c, command, via] = GetParam();
    // Reversed dates are 9 to 8 March, one day apart, the smallest step that breaks the order;
    // otherwise the range is 1 to 31 March.
    setDate(w->depDataIni, 2024, 3, c.datesReversed ? 9 : 1);
    setDate(w->depDataFin, 2024, 3, c.datesReversed ? 8 : 31);
    // Cleared only after setDate(), which would fill the text again.
    if (c.dateIniEmpty)
        w->depDataIni->setText(QString());
    w->medCdProdutoIni->setText(QString::fromUtf8(c.codeIni));
    w->medCdProdutoFin->setText(QString::fromUtf8(c.codeFin));
    if (c.regionList)
        w->rbtListaRegi->setChecked(true);
    // Read back from the fields instead of taken from the row, since an edit with a picture may
    // hold the text in another form than the one given.
    const QString typedIni = w->medCdProdutoIni->Text(), typedFin = w->medCdProdutoFin->Text();

    QWidget* target = w->findChild<QWidget*>(QString::fromLatin1(c.focusOn));
    ASSERT_NE(target, nullptr);
    if (c.byTab) {
        // Finds the control that Tab would leave to reach the target, passing over those that are
        // disabled or take no focus. Starting from one of these, the key press would not begin
        // where a user's does.
        QWidget* previous = target->previousInFocusChain();
        while (!previous->isEnabled() || previous->focusPolicy() == Qt::NoFocus)
            previous = previous->previousInFocusChain();
        previous->setFocus();
        QApplication::processEvents();
        tab();
    } else {
        clickInto(target);
    }
    // Confirms the starting point; without it, a wrong focus would show up later as a wrong
    // message.
    ASSERT_EQ(focusName(), c.focusOn);
    dialogs->shown.clear();
    QStringList focusWhileShown;
    // The focus has to be noted while the message is up, because it moves afterwards: in the
    // second row it is rbtTodosRegi during the message and depDataIni after it.
    dialogs->onShown = [&](const RecordingDialogs::Shown& s) { focusWhileShown << s.focus; };

    if (via == Via::Button)
        QTest::mouseClick(button(command), Qt::LeftButton);
    else
        QTest::keyClick(QApplication::focusWidget(), shortcutKey(command), Qt::ControlModifier);
    QApplication::processEvents();

    Outcome expected = command == Command::Edit ? c.edit : c.report;
    // The table cannot know whether the date edit accepts an empty text, so the control is asked.
    // If it does, no message is due and the focus stays put; if not, the text is the window's own
    // DATAINI_INV message, with the focus names of the row.
    if (expected.message == kEmptyDateRule) {
        const bool emptyValid = w->depDataIni->IsDateValid();
        expected = emptyValid ? Outcome{{}, "", c.focusOn}
                              : Outcome{w->msgPadrao->Msg(QStringLiteral("DATAINI_INV")), expected.focusShown,
                                        expected.focusAfter};
    }
    // The whole list is compared, so exactly one error is allowed, or none when the message is
    // empty.
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")),
              expected.message.isEmpty() ? QStringList{} : QStringList{expected.message});
    if (!expected.message.isEmpty()) {
        EXPECT_EQ(focusWhileShown, QStringList{QString::fromLatin1(expected.focusShown)});
    }
    EXPECT_EQ(focusName(), expected.focusAfter);
    // The names depend on the focus as well: the first two rows hold the same codes, yet the first
    // expects "Arroz tipo 1 5kg" and the second an empty name.
    EXPECT_EQ(w->edtNmProdutoIni->Text(), c.nameIni);
    EXPECT_EQ(w->edtNmProdutoFin->Text(), c.nameFin);
    EXPECT_EQ(w->medCdProdutoIni->Text(), typedIni) << "nothing typed is undone";
    EXPECT_EQ(w->medCdProdutoFin->Text(), typedFin);
}

std::string caseName(const ::testing::TestParamInfo<Param>& info)
{
    // The order must follow that of Command, whose value is the index.
    static const char* commands[] = {"Print", "Preview", "SaveAs", "Edit"};
    std::string name = commands[static_cast<int>(std::get<1>(info.param))];
    name += std::get<2>(info.param) == Via::Button ? "_button_" : "_shortcut_";
    // GoogleTest accepts only letters, digits and underscores in these names, so "dates reversed,
    // focus" becomes "dates_reversed__focus". Names must also be unique, so no two rows may have
    // labels that turn out alike.
    for (const char* p = std::get<0>(info.param).label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Seven rows by four commands by two ways make 56 tests; a new row adds eight.
INSTANTIATE_TEST_SUITE_P(Table, CommandTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Command::Print, Command::Preview, Command::SaveAs,
                                                              Command::Edit),
                                            ::testing::Values(Via::Button, Via::Shortcut)),
                         caseName);

} // namespace
