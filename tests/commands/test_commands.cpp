// The four report commands on the real window: the focus placed by a click or Tab, the command
// given by its button (which takes no focus) or by its shortcut, the message seen with the focus
// the user had while it was shown, and the base window's own work done (printer, preview, title,
// designer) only when every rule passed.
#include "WindowFixture.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/reports/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The order of the enumerators is also the index into the commands array in caseName, so Print is
// 0 and Edit is 3. A command added or moved here needs that array, button(), shortcutKey() and
// expectReached() changed with it.
enum class Command { Print, Preview, SaveAs, Edit };
enum class Via { Button, Shortcut };

// These texts are compared whole with the recorded errors, so another wording or accent in the
// window fails the table.
const QString kProdFinDeve = QStringLiteral("Produto final deve ser informado.");
const QString kDataIniDeve = QStringLiteral("Validade inicial deve ser informada.");
const QString kDtMe = QStringLiteral("Validade inicial deve ser menor ou igual a validade final.");
const QString kRegiDeve = QStringLiteral("Região deve ser informada.");
const QString kNotFound = QStringLiteral("Produto não cadastrado.");
// The edit-report command on an empty date: whatever the date edit says of an empty text.
const QString kEmptyDateRule = QStringLiteral("<empty date>");

struct Outcome
{
    QString message;       // empty: none, the base window acts
    // Compared only when there is a message; rows without one leave it "".
    const char* focusShown; // focus while the message is up
    const char* focusAfter;
};

// One row gives eight tests: the four commands, each by button and by shortcut. The rows are
// filled by position, so a field inserted in the middle shifts the values after it.
struct CommandCase
{
    // Goes into the test name with its punctuation replaced by '_', so two labels that differ in
    // punctuation alone would clash.
    const char* label;
    const char* codeIni;
    const char* codeFin;
    bool dateIniEmpty;
    // True gives 9 to 8 March 2024, false gives 1 to 31 March.
    bool datesReversed;
    bool regionList; // "Lista" chosen, nothing picked
    // Object name of the control, looked up with findChild. It is also the expected final focus
    // when the edit command accepts an empty date.
    const char* focusOn;
    bool byTab; // the focus reached by Tab from the previous control, else by a click
    Outcome report; // print, preview, save as
    Outcome edit;
    QString nameIni, nameFin; // after the command
    // Edit report, when the date edit takes an empty date as valid: the product rules run as well.
    QString editNamesIfEmptyDateValid[2] = {};
};

// The first two rows hold the same filters and differ in the focus: from the final code the report
// commands complain of the product, from a region button of the initial date. Reversed dates and
// unpicked regions stop the report commands but not the edit command, whose outcome there has no
// message.
const CommandCase kCases[] = {
    {"final code missing, focus in it", "01.9..", "", true, false, false, "medCdProdutoFin", true,
     {kProdFinDeve, "medCdProdutoFin", "medCdProdutoFin"},
     {kEmptyDateRule, "medCdProdutoFin", "depDataIni"},
     QStringLiteral("Arroz tipo 1 5kg"), u""_s},
    {"same filters, focus on a region button", "01.9..", "", true, false, false, "rbtTodosRegi", false,
     {kDataIniDeve, "rbtTodosRegi", "depDataIni"},
     {kEmptyDateRule, "rbtTodosRegi", "depDataIni"},
     u""_s, u""_s, {QStringLiteral("Arroz tipo 1 5kg"), u""_s}},
    {"dates reversed, focus in the final date", "", "", false, true, false, "depDataFin", false,
     {kDtMe, "depDataFin", "depDataIni"},
     {{}, "", "depDataFin"},
     u""_s, u""_s},
    {"fields pass, regions unpicked", "01.10..", "01.9..", false, false, true, "rbtCodigo", false,
     {kRegiDeve, "rbtListaRegi", "rbtListaRegi"},
     {{}, "", "rbtCodigo"},
     QStringLiteral("Feijão carioca 1kg"), QStringLiteral("Arroz tipo 1 5kg")},
    {"regions unpicked, no products", "", "", false, false, true, "rbtCodigo", false,
     {kRegiDeve, "rbtListaRegi", "rbtListaRegi"},
     {{}, "", "rbtCodigo"},
     u""_s, u""_s},
    {"unknown initial code", "05.05.005.0005", "01.9..", false, false, false, "rbtTodosRegi", false,
     {kNotFound, "rbtTodosRegi", "medCdProdutoIni"},
     {kNotFound, "rbtTodosRegi", "medCdProdutoIni"},
     u""_s, u""_s},
    {"everything in order", "01.02.003.000", "01.02.003.0004", false, false, false, "medCdProdutoIni", false,
     {{}, "", "medCdProdutoIni"},
     {{}, "", "medCdProdutoIni"},
     QStringLiteral("Açúcar refinado 1kg"), QStringLiteral("Açúcar cristal 1kg")},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the row.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.label;
}

QString pdfText(const QString& path)
{
    QProcess p;
    // "-" as the output file sends the text to standard output, and -layout keeps the columns side
    // by side. A failed run returns a marker instead of raising an error, so the text checks in
    // expectReached fail and print it.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falhou>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Has an accent and spaces because the file name is made from it: expectReached looks for
// SUP003-copia-da-coleta.xml.
const QString kCopyTitle = QStringLiteral("Cópia da coleta");

using Param = std::tuple<CommandCase, Command, Via>;

// Takes its parameter through WithParamInterface, since WindowFixture already brings in the
// GoogleTest base class that TestWithParam would add a second time.
class CommandTest : public WindowFixture, public ::testing::WithParamInterface<Param>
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
        // Reached only by a value outside the enum. The switch has no default, so a compiler can
        // warn when an enumerator is left out.
        return nullptr;
    }
    // Gives the letter alone; the test adds Ctrl when it sends the key.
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

    // Answers for whatever the base window may ask; an answer left in its queue was never asked for.
    void scriptBaseWindow()
    {
        pdf = QDir(reports->path()).filePath(QStringLiteral("saida.pdf"));
        // Turns the print job into a PDF file, so no printer is needed. The answer runs later,
        // during the command, and reads the pdf member at that time, so the path has to be set
        // before.
        dialogs->printerAnswers.push_back([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        dialogs->textAnswers.push_back(kCopyTitle);
    }
    QStringList asked(const QString& kind) const { return dialogs->texts(kind); }
    // Null until the window has such a child, which is what expectNotReached relies on; the same
    // goes for designer().
    Report::ReportPreview* preview() const { return w->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao")); }
    Report::ReportDesigner* designer() const { return w->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner")); }
    // Hidden files are listed too, so a leftover dot file fails the comparison. Sorting by name
    // puts SUP003-copia-da-coleta.xml before SUP003.xml, because '-' comes before '.'.
    QStringList reportFiles() const { return QDir(reports->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The control that has the window's focus, also while another window (preview, designer) is active.
    QString windowFocusName() const
    {
        // QWidget::focusWidget gives the child this window remembers as focused, whereas
        // QApplication::focusWidget follows the active window.
        QWidget* focus = w->focusWidget();
        if (!focus)
            return {};
        if (TWinControl* control = TWinControl::owning(focus))
            return control->widget()->objectName();
        return focus->objectName();
    }

    // What each base window's handler does, seen from outside.
    void expectReached(Command command)
    {
        switch (command) {
        case Command::Print: {
            EXPECT_EQ(asked(QStringLiteral("printer")).size(), 1);
            // An empty queue shows that the scripted answer was used.
            EXPECT_TRUE(dialogs->printerAnswers.empty());
            // A failed ASSERT leaves this helper but not the test, which goes on to check the
            // focus and the names.
            ASSERT_TRUE(QFile::exists(pdf));
            const QString text = pdfText(pdf);
            EXPECT_TRUE(text.contains(QStringLiteral("PEDIDO DE COLETA DE PREÇOS POR REGIÃO"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Atacado Central Ltda"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Validade: 01/03/2024"))) << text.toStdString();
            break;
        }
        case Command::Preview:
            ASSERT_NE(preview(), nullptr);
            EXPECT_TRUE(preview()->isVisible());
            EXPECT_GE(preview()->pageCount(), 1);
            break;
        case Command::SaveAs:
            // Title and prompt of the dialog are recorded as one text, joined by '|'.
            EXPECT_EQ(asked(QStringLiteral("askText")),
                      QStringList{QStringLiteral("Título do Relatório|Informe o título do relatório:")});
            // The whole directory is compared: the copy is added, the source report stays and
            // nothing else is written.
            EXPECT_EQ(reportFiles(), (QStringList{QStringLiteral("SUP003-copia-da-coleta.xml"), QStringLiteral("SUP003.xml")}));
            EXPECT_EQ(w->chosenTitle(), kCopyTitle);
            break;
        case Command::Edit:
            ASSERT_NE(designer(), nullptr);
            EXPECT_TRUE(designer()->isVisible());
            EXPECT_EQ(designer()->path(), QDir(reports->path()).filePath(QStringLiteral("SUP003.xml")));
            break;
        }
    }
    void expectNotReached()
    {
        EXPECT_EQ(asked(QStringLiteral("printer")), QStringList{});
        EXPECT_EQ(asked(QStringLiteral("askText")), QStringList{});
        EXPECT_EQ(preview(), nullptr);
        EXPECT_EQ(designer(), nullptr);
        // The PDF would be written to this same directory, so this also shows that nothing was
        // printed.
        EXPECT_EQ(reportFiles(), QStringList{QStringLiteral("SUP003.xml")});
        EXPECT_EQ(w->chosenTitle(), QStringLiteral("Pedido de Coleta por Região"));
    }

    QString pdf;
};

TEST_P(CommandTest, RulesInFocusOrderThenTheBaseWindow)
{
    const auto& [c, command, via] = GetParam();
    setDate(w->depDataIni, 2024, 3, c.datesReversed ? 9 : 1);
    setDate(w->depDataFin, 2024, 3, c.datesReversed ? 8 : 31);
    // Cleared after setDate, which would otherwise fill it again.
    if (c.dateIniEmpty)
        w->depDataIni->setText(QString());
    w->medCdProdutoIni->setText(QString::fromUtf8(c.codeIni));
    w->medCdProdutoFin->setText(QString::fromUtf8(c.codeFin));
    if (c.regionList)
        w->rbtListaRegi->setChecked(true);
    // Read back from the controls rather than from the table, so that formatting done by a mask
    // does not count as a change at the end.
    const QString typedIni = w->medCdProdutoIni->Text(), typedFin = w->medCdProdutoFin->Text();

    QWidget* target = w->findChild<QWidget*>(QString::fromLatin1(c.focusOn));
    ASSERT_NE(target, nullptr);
    if (c.byTab) {
        // Walks back to the nearest control that is enabled and accepts focus, so that a single
        // Tab should land on the target. Disabled and NoFocus widgets are passed over because Tab
        // passes over them as well.
        QWidget* previous = target->previousInFocusChain();
        while (!previous->isEnabled() || previous->focusPolicy() == Qt::NoFocus)
            previous = previous->previousInFocusChain();
        previous->setFocus();
        QApplication::processEvents();
        tab();
    } else {
        clickInto(target);
    }
    // The expected message depends on where the focus starts, so a wrong start ends the test here.
    ASSERT_EQ(focusName(), QString::fromUtf8(c.focusOn));
    // Drops whatever was shown while the focus was being placed; from here on the record belongs
    // to the command.
    dialogs->shown.clear();
    QStringList focusWhileShown;
    dialogs->onShown = [&](const RecordingDialogs::Shown& s) { focusWhileShown << s.focus; };
    // Queued also for rows where a rule should stop the command: one that slipped through would
    // then leave a PDF or a copy for expectNotReached to find.
    scriptBaseWindow();

    if (via == Via::Button)
        QTest::mouseClick(button(command), Qt::LeftButton);
    else
        QTest::keyClick(QApplication::focusWidget(), shortcutKey(command), Qt::ControlModifier);
    QApplication::processEvents();

    // A copy, because the empty-date placeholder is replaced below.
    Outcome expected = command == Command::Edit ? c.edit : c.report;
    QString nameIni = c.nameIni, nameFin = c.nameFin;
    if (expected.message == kEmptyDateRule) {
        // Asks the date edit itself whether an empty text is valid, so the table holds for either
        // answer. For the row that starts on rbtTodosRegi, a valid empty date means no message,
        // the focus still on rbtTodosRegi and "Arroz tipo 1 5kg" as the initial name; an invalid
        // one means the DATAINI_INV message and the focus in depDataIni.
        const bool emptyValid = w->depDataIni->IsDateValid();
        // Rows that give no alternative names hold null strings here and keep nameIni and nameFin.
        if (emptyValid && !c.editNamesIfEmptyDateValid[0].isNull()) {
            nameIni = c.editNamesIfEmptyDateValid[0];
            nameFin = c.editNamesIfEmptyDateValid[1];
        }
        expected = emptyValid ? Outcome{{}, "", c.focusOn}
                              : Outcome{w->msgPadrao->Msg(QStringLiteral("DATAINI_INV")), expected.focusShown,
                                        expected.focusAfter};
    }
    // Comparing the whole list also catches a second error after the expected one.
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")),
              expected.message.isEmpty() ? QStringList{} : QStringList{expected.message});
    if (!expected.message.isEmpty()) {
        // The focus was noted by onShown while the message was up; by now it may already have
        // moved to focusAfter.
        EXPECT_EQ(focusWhileShown, QStringList{QString::fromLatin1(expected.focusShown)});
    }
    const bool reached = expected.message.isEmpty();
    if (reached)
        expectReached(command);
    else
        expectNotReached();
    // Preview and designer are windows of their own: the filter window keeps its focus for the return.
    const bool opensWindow = reached && (command == Command::Preview || command == Command::Edit);
    EXPECT_EQ(opensWindow ? windowFocusName() : focusName(), QString::fromLatin1(expected.focusAfter));
    EXPECT_EQ(w->edtNmProdutoIni->Text(), nameIni);
    EXPECT_EQ(w->edtNmProdutoFin->Text(), nameFin);
    EXPECT_EQ(w->medCdProdutoIni->Text(), typedIni) << "nothing typed is undone";
    EXPECT_EQ(w->medCdProdutoFin->Text(), typedFin);
}

// GoogleTest accepts only letters, digits and underscores here. "dates reversed, focus in the
// final date" for SaveAs by shortcut becomes
// SaveAs_shortcut_dates_reversed__focus_in_the_final_date, with the comma and the space each
// giving an underscore.
std::string caseName(const ::testing::TestParamInfo<Param>& info)
{
    static const char* commands[] = {"Print", "Preview", "SaveAs", "Edit"};
    std::string name = commands[static_cast<int>(std::get<1>(info.param))];
    name += std::get<2>(info.param) == Via::Button ? "_button_" : "_shortcut_";
    for (const char* p = std::get<0>(info.param).label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Seven rows, four commands and two ways of giving them make 56 tests.
INSTANTIATE_TEST_SUITE_P(Table, CommandTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Command::Print, Command::Preview, Command::SaveAs,
                                                              Command::Edit),
                                            ::testing::Values(Via::Button, Via::Shortcut)),
                         caseName);

} // namespace
