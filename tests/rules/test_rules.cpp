// The five filter rules, driven on the real window with its real controls and product list.
#include "WindowFixture.h"

#include <QApplication>

namespace {

// Compared with the dialog text as a whole, so wording and accents must match exactly.
const QString kNotFound = QStringLiteral("Produto não cadastrado.");
// Written into both name boxes before a rule runs. It tells a box left alone from one that was
// cleared: the row for a product without a name expects an empty string, not this text.
const QString kBefore = QStringLiteral("(antes)");

// One row gives the two codes typed, the rule to call and its flag, then what must follow:
// message, focus and name boxes.
struct ProductCase
{
    const char* label;
    const char* ini;
    const char* fin;
    // Handed straight to the rule. In the rows with false, a missing code or a wrong order passes,
    // while an unknown code is still reported.
    bool flag;
    bool finalRule;       // Vd_CdProdFin instead of Vd_CdProdIni
    QString message;      // empty: the rule passes
    // Read only when message is not empty. Passing rows leave it blank, because the test then
    // expects the focus not to have moved.
    const char* focus;    // the control that has the focus after a failure
    QString nameIni;      // the name boxes afterwards; kBefore: left as they were
    QString nameFin;
};

const QString kDeveIni = QStringLiteral("Produto inicial deve ser informado.");
const QString kDeveFin = QStringLiteral("Produto final deve ser informado.");
const QString kMaior = QStringLiteral("Produto inicial deve ser menor ou igual ao produto final.");
const QString kCristal = QStringLiteral("Açúcar cristal 1kg");
const QString kRefinado = QStringLiteral("Açúcar refinado 1kg");
const QString kFeijao = QStringLiteral("Feijão carioca 1kg");
const QString kArroz = QStringLiteral("Arroz tipo 1 5kg");

// Codes are ordered as text, not as numbers: "01.10.." and "01.9.." first differ at '1' against
// '9', so product 10 comes before product 9. The order rows that fail still expect the initial
// name to be filled in, so the lookup has to come before the comparison. Each rule fills only the
// name box of its own code.
const ProductCase kProductCases[] = {
    {"both empty, initial rule", "", "", true, false, {}, "", kBefore, kBefore},
    {"both empty, final rule", "", "", true, true, {}, "", kBefore, kBefore},
    {"initial missing", "", "01.9..", true, false, kDeveIni, "medCdProdutoIni", kBefore, kBefore},
    {"initial missing, flag false", "", "01.9..", false, false, {}, "", kBefore, kBefore},
    {"final missing: initial passes", "01.02.003.0004", "", true, false, {}, "", kCristal, kBefore},
    {"final missing", "01.02.003.0004", "", true, true, kDeveFin, "medCdProdutoFin", kBefore, kBefore},
    {"final missing, flag false", "01.02.003.0004", "", false, true, {}, "", kBefore, kBefore},
    {"equal codes", "01.9..", "01.9..", true, false, {}, "", kArroz, kBefore},
    {"a prefix is smaller", "01.02.003.000", "01.02.003.0004", true, false, {}, "", kRefinado, kBefore},
    {"greater than its prefix", "01.02.003.0004", "01.02.003.000", true, false, kMaior, "medCdProdutoIni",
     kCristal, kBefore},
    {"10 before 9", "01.10..", "01.9..", true, false, {}, "", kFeijao, kBefore},
    {"9 after 10", "01.9..", "01.10..", true, false, kMaior, "medCdProdutoIni", kArroz, kBefore},
    {"9 after 10, flag false", "01.9..", "01.10..", false, false, {}, "", kArroz, kBefore},
    {"final rule has no order test", "01.9..", "01.10..", true, true, {}, "", kBefore, kFeijao},
    {"unknown initial", "05.05.005.0005", "01.9..", true, false, kNotFound, "medCdProdutoIni", kBefore,
     kBefore},
    {"unknown initial, flag false", "05.05.005.0005", "", false, false, kNotFound, "medCdProdutoIni", kBefore,
     kBefore},
    {"unknown final", "01.9..", "05.05.005.0005", true, true, kNotFound, "medCdProdutoFin", kBefore, kBefore},
    {"unknown final, flag false", "", "05.05.005.0005", false, true, kNotFound, "medCdProdutoFin", kBefore,
     kBefore},
    {"a product without a name", "03.00.000.0001", "", false, false, {}, "", QStringLiteral(""), kBefore},
};

// Adds GetParam to the window fixture and gives the table a suite name of its own.
class ProductRuleTest : public WindowFixture, public ::testing::WithParamInterface<ProductCase>
{};

// Runs one rule per row on a window prepared with codes and marker names. It then checks that
// abort, message, focus and name boxes agree with the row and that the codes stay as typed.
TEST_P(ProductRuleTest, MessageFocusAndNames)
{
    const ProductCase& c = GetParam();
    w->medCdProdutoIni->setText(QString::fromUtf8(c.ini));
    w->medCdProdutoFin->setText(QString::fromUtf8(c.fin));
    // Read back from the controls instead of taken from the row, so the last two checks compare
    // what was shown before and after, whatever setText makes of the input.
    const QString typedIni = w->medCdProdutoIni->Text(), typedFin = w->medCdProdutoFin->Text();
    // Set after the codes, so that anything the code boxes wrote here while being filled is
    // overwritten before the rule runs.
    w->edtNmProdutoIni->setText(kBefore);
    w->edtNmProdutoFin->setText(kBefore);
    QStringList focusWhileShown;
    // The callback refers to a local list, so it is valid only until the test body returns. It
    // records the focus at the moment the dialog appears, which cannot be found out afterwards.
    dialogs->onShown = [&](const RecordingDialogs::Shown& s) { focusWhileShown << s.focus; };

    const bool aborted = aborts([&] { c.finalRule ? w->Vd_CdProdFin(c.flag) : w->Vd_CdProdIni(c.flag); });

    // A rule aborts exactly when it has a message; a silent abort or a message without one fails
    // here.
    EXPECT_EQ(aborted, !c.message.isEmpty());
    if (c.message.isEmpty()) {
        EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(u'|').toStdString();
        EXPECT_EQ(focusName(), QStringLiteral("rbtTodosRegi"));
    } else {
        // Comparing the whole list also fails on a second dialog.
        EXPECT_EQ(dialogs->texts(), QStringList{c.message});
        // The message comes first, the focus moves afterwards.
        EXPECT_EQ(focusWhileShown, QStringList{QStringLiteral("rbtTodosRegi")});
        // Together with the focus recorded during the dialog, this proves the order: still on the
        // old control while shown, on the faulty box once the rule has ended.
        EXPECT_EQ(focusName(), QString::fromUtf8(c.focus));
    }
    // Checked for both outcomes, since a failed order test keeps the name already found.
    EXPECT_EQ(w->edtNmProdutoIni->Text(), c.nameIni);
    EXPECT_EQ(w->edtNmProdutoFin->Text(), c.nameFin);
    EXPECT_EQ(w->medCdProdutoIni->Text(), typedIni) << "nothing typed is undone";
    EXPECT_EQ(w->medCdProdutoFin->Text(), typedFin);
}

INSTANTIATE_TEST_SUITE_P(Table, ProductRuleTest, ::testing::ValuesIn(kProductCases),
                         [](const auto& info) {
                             std::string name;
                             // GoogleTest accepts only ASCII letters, digits and underscores in
                             // these names: "10 before 9" becomes "10_before_9". Labels must
                             // therefore still differ after the replacement. The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// ---- Lists --------------------------------------------------------------------------------------

struct ListCase
{
    const char* label;
    // True checks the list button without picking anything, false checks the button for all;
    // buyerList works the same way.
    bool regionList;
    bool buyerList;
    bool flag;
    QString message;
    const char* focus; // while the message is shown, and afterwards
};

const QString kRegiDeve = QStringLiteral("Região deve ser informada.");
const QString kCompDeve = QStringLiteral("Comprador deve ser informado.");

// The first row has both lists unpicked and expects the region message alone, so the first failure
// must end the rule before buyers are looked at.
const ListCase kListCases[] = {
    {"both lists unpicked: regions first", true, true, true, kRegiDeve, "rbtListaRegi"},
    {"buyers unpicked", false, true, true, kCompDeve, "rbtListaComp"},
    {"regions unpicked", true, false, true, kRegiDeve, "rbtListaRegi"},
    {"all regions and buyers", false, false, true, {}, ""},
    {"flag false checks nothing", true, true, false, {}, ""},
};

class ListRuleTest : public WindowFixture, public ::testing::WithParamInterface<ListCase>
{};

// Unlike the product rules, this one moves the focus before it shows the message, so the same
// control is expected during the dialog and after it.
TEST_P(ListRuleTest, MessageWithTheFocusAlreadyMoved)
{
    const ListCase& c = GetParam();
    (c.regionList ? w->rbtListaRegi : w->rbtTodosRegi)->setChecked(true);
    (c.buyerList ? w->rbtListaComp : w->rbtTodosComp)->setChecked(true);
    // Starts the focus on a control that no row expects, so a match further down can only come
    // from the rule moving it.
    w->rbtCodigo->setFocus();
    QStringList focusWhileShown;
    dialogs->onShown = [&](const RecordingDialogs::Shown& s) { focusWhileShown << s.focus; };

    const bool aborted = aborts([&] { w->ListasTestes(c.flag); });

    EXPECT_EQ(aborted, !c.message.isEmpty());
    if (c.message.isEmpty()) {
        EXPECT_TRUE(dialogs->shown.empty());
    } else {
        EXPECT_EQ(dialogs->texts(), QStringList{c.message});
        EXPECT_EQ(focusWhileShown, QStringList{QString::fromLatin1(c.focus)});
        EXPECT_EQ(focusName(), QString::fromUtf8(c.focus));
    }
}

// Checking the list button and then the button for all must leave no trace: the rule passes and
// the region string is back at its value for all.
TEST_F(WindowFixture, ListRuleIgnoresTheListStringWhenAllAreChosen)
{
    w->rbtListaRegi->setChecked(true); // empties the list string
    w->rbtTodosRegi->setChecked(true); // back to "T"
    w->rbtListaComp->setChecked(true);
    w->rbtTodosComp->setChecked(true);
    EXPECT_FALSE(aborts([&] { w->ListasTestes(true); }));
    EXPECT_EQ(w->listaRegi(), QStringLiteral("T"));
    EXPECT_TRUE(dialogs->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ListRuleTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

// ---- Dates --------------------------------------------------------------------------------------

struct Day
{
    // The defaults make a plain {} an empty date edit, which is how the table writes a date not
    // filled in.
    int year = 0, month = 0, day = 0; // year 0: empty
    // Wins over the numbers when set. It lets a row type a day that does not exist, such as
    // 31/02/2024.
    const char* text = nullptr;        // typed text instead of a date
};

struct DateCase
{
    const char* label;
    Day ini;
    Day fin;
    bool finalRule;
    bool flag;
    const char* key; // catalogue key of the message; nullptr: passes
    const char* focus;
};

// An invalid date is reported whatever the flag says; the empty and order checks apply only with
// the flag true. Only the initial rule compares the two dates, and it puts the focus on the
// initial edit: 2 March against 1 March 2024 gives DT_ME there, while the final rule passes the
// same pair.
const DateCase kDateCases[] = {
    {"initial empty", {}, {2024, 3, 1}, false, true, "DATAINI_DEVE", "depDataIni"},
    {"equal dates pass", {2024, 3, 1}, {2024, 3, 1}, false, true, nullptr, ""},
    {"final one day earlier", {2024, 3, 2}, {2024, 3, 1}, false, true, "DT_ME", "depDataIni"},
    {"final one day earlier, flag false", {2024, 3, 2}, {2024, 3, 1}, false, false, nullptr, ""},
    // As texts "02/01/2025" < "10/12/2024"; as dates the final one is earlier.
    {"compared as dates, not texts", {2025, 1, 2}, {2024, 12, 10}, false, true, "DT_ME", "depDataIni"},
    {"later by date, earlier by text", {2024, 12, 10}, {2025, 1, 2}, false, true, nullptr, ""},
    {"final empty: initial rule does not compare", {2024, 3, 2}, {}, false, true, nullptr, ""},
    {"final empty", {2024, 3, 2}, {}, true, true, "DATAFIN_DEVE", "depDataFin"},
    {"final rule has no order test", {2024, 3, 2}, {2024, 3, 1}, true, true, nullptr, ""},
    {"initial invalid", {0, 0, 0, "31/02/2024"}, {2024, 3, 1}, false, true, "DATAINI_INV", "depDataIni"},
    {"initial invalid, flag false", {0, 0, 0, "31/02/2024"}, {}, false, false, "DATAINI_INV", "depDataIni"},
    {"final invalid", {2024, 3, 1}, {0, 0, 0, "99/99/2024"}, true, true, "DATAFIN_INV", "depDataFin"},
    {"final invalid, flag false", {}, {0, 0, 0, "99/99/2024"}, true, false, "DATAFIN_INV", "depDataFin"},
};

class DateRuleTest : public WindowFixture, public ::testing::WithParamInterface<DateCase>
{
protected:
    // Text is tested first, because rows with typed text also have year 0 and would otherwise end
    // up as empty edits.
    void put(TDateEditPlus* edit, const Day& day)
    {
        if (day.text)
            edit->setText(QString::fromLatin1(day.text));
        else if (day.year == 0)
            edit->setText(QString());
        else
            setDate(edit, day.year, day.month, day.day);
    }
};

TEST_P(DateRuleTest, MessageThenFocus)
{
    const DateCase& c = GetParam();
    put(w->depDataIni, c.ini);
    put(w->depDataFin, c.fin);
    const QString typedIni = w->depDataIni->Text(), typedFin = w->depDataFin->Text();
    w->rbtTodosRegi->setFocus();
    // Drops whatever filling the edits may have shown, so that only the rule's own messages are
    // counted.
    dialogs->shown.clear();
    QStringList focusWhileShown;
    dialogs->onShown = [&](const RecordingDialogs::Shown& s) { focusWhileShown << s.focus; };

    const bool aborted = aborts([&] { c.finalRule ? w->DataFin(c.flag) : w->DataIni(c.flag); });

    EXPECT_EQ(aborted, c.key != nullptr);
    if (!c.key) {
        EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(u'|').toStdString();
    } else {
        EXPECT_EQ(dialogs->texts(), QStringList{w->msgPadrao->Msg(QString::fromLatin1(c.key))});
        // Without this check, a key with an empty catalogue text would match an empty dialog and
        // pass.
        EXPECT_FALSE(dialogs->texts().value(0).isEmpty());
        EXPECT_EQ(focusWhileShown, QStringList{QStringLiteral("rbtTodosRegi")});
        EXPECT_EQ(focusName(), QString::fromUtf8(c.focus));
    }
    EXPECT_EQ(w->depDataIni->Text(), typedIni);
    EXPECT_EQ(w->depDataFin->Text(), typedFin);
}

INSTANTIATE_TEST_SUITE_P(Table, DateRuleTest, ::testing::ValuesIn(kDateCases),
    [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

// The table test takes its expected text from the catalogue itself and would not notice a changed
// wording; the literal texts are fixed here.
TEST_F(WindowFixture, DateMessagesAreTheCatalogueTexts)
{
    const std::pair<const char*, QString> texts[] = {
        {"DATAINI_DEVE", QStringLiteral("Validade inicial deve ser informada.")},
        {"DATAFIN_DEVE", QStringLiteral("Validade final deve ser informada.")},
        {"DT_ME", QStringLiteral("Validade inicial deve ser menor ou igual a validade final.")},
    };
    for (const auto& [key, text] : texts)
        EXPECT_EQ(w->msgPadrao->Msg(QString::fromLatin1(key)), text) << key;
}

// An empty date edit with the flag false: the rule follows the date edit's own answer.
TEST_F(WindowFixture, EmptyDateWithFlagFalseFollowsTheDateEdit)
{
    w->depDataIni->setText(QString());
    // Asked before the rule runs and used as the expected result, so the test holds whichever
    // answer the edit gives for an empty text.
    const bool valid = w->depDataIni->IsDateValid();
    EXPECT_EQ(aborts([&] { w->DataIni(false); }), !valid);
    EXPECT_EQ(dialogs->shown.size(), valid ? 0u : 1u);
}

} // namespace
