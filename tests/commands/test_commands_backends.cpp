// The product range, its lookup and the four commands on each database the application supports.
#include "RecordingDialogs.h"
#include "TestDatabases.h"
#include "TfrmPedColPrecReg.h"
#include "ui/controls/TApplication.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/reports/ReportPreview.h"
#include "core/Lumeris.h"
#include "ui/dialogs/ProductLookup.h"
#include "core/SearchText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using TestDatabases::Backend;

// Reads the PDF back through the pdftotext tool. When the tool cannot be started, takes over a
// minute or reports an error, the marker text comes back; it holds none of the expected parts, so
// the print test fails and shows it.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falhou>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Sets up the database, the report directory and the global form for each test. DBGeral,
// ReportActions, frmPedColPrecReg and boStCriado are shared by the whole process, so TearDown has
// to undo what SetUp did before the next backend runs.
class BackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // A backend that is not available fails the test with the reason instead of skipping it.
        // FAIL leaves SetUp at once, but TearDown still runs, with w null.
        const QString why = TestDatabases::missing(GetParam());
        if (!why.isEmpty())
            FAIL() << why.toStdString();
        static int databases = 0; // one database per test: names are unique per label and process
        // The 40 is the number of products that the lookup test expects to page through.
        db = TestDatabases::create(GetParam(), QStringLiteral("commands%1").arg(++databases), 40);
        DBGeral::open(db.reader);
        ASSERT_TRUE(reports.isValid());
        // The tests work on a copy, so saving a report does not touch the source tree.
        // SUP_SOURCE_DIR has to be a string literal, as it is joined to the path at compile time.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"), reports.filePath(QStringLiteral("SUP003.xml"))));
        ReportActions::setDirectory(reports.path());
        // Lowest and highest code are read from the data, so the range covers all products without
        // fixed codes in the tests.
        lowCode = TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDARVPROD) FROM PRODUTO"));
        highCode = TestDatabases::scalar(db, QStringLiteral("SELECT MAX(CDARVPROD) FROM PRODUTO"));
        Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
        Lumeris::setFilial(TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDFILIAL) FROM FILIAL")));
        // The form is created after the connection, the report directory, the picture and the
        // branch are in place.
        TApplication::CreateForm(frmPedColPrecReg);
        boStCriado = true;
        w = frmPedColPrecReg;
        w->Show();
        QApplication::setActiveWindow(w);
        // Focus checks and setFocus need an active window, so the tests wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        dialogs.shown.clear();
    }
    void TearDown() override
    {
        // w is a QPointer: it turns null if closing has already destroyed the form.
        if (w) {
            w->close();
            // A deferred delete is not carried out by a plain sendPostedEvents call, so its event
            // type is named. If the form is gone after this, the delete below gets null and does
            // nothing.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete w.data();
        }
        boStCriado = false;
        // Closed after the form is destroyed, so the form does not outlive its connection.
        DBGeral::close();
        ReportActions::setDirectory(QString());
    }

    // Valid dates and the full product range, so that no rule stops the command. The record is
    // cleared last, after the focus has moved.
    void fullFilterSet()
    {
        w->depDataIni->SetDate(DateTime::EncodeDate(2024, 3, 1));
        w->depDataFin->SetDate(DateTime::EncodeDate(2024, 3, 31));
        w->medCdProdutoIni->setText(lowCode);
        w->medCdProdutoFin->setText(highCode);
        w->medCdProdutoIni->setFocus();
        dialogs.shown.clear();
    }
    // Lists only XML files, so a PDF printed to the same directory does not appear.
    QStringList reportFiles() const { return QDir(reports.path()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name); }

    QTemporaryDir reports;
    RecordingDialogs dialogs;
    TestDatabases::Database db;
    QString lowCode, highCode;
    QPointer<TfrmPedColPrecReg> w;
};

// Each command through the real window and the report engine, on this database's own query text.
TEST_P(BackendTest, PrintWritesThePdfOfTheWholeRange)
{
    fullFilterSet();
    const QString pdf = QDir(reports.path()).filePath(QStringLiteral("saida.pdf"));
    // The path is captured by value, as pdf is a local of the test.
    dialogs.printerAnswers.push_back([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    QTest::mouseClick(w->sbtPrint, Qt::LeftButton);
    // The printer dialog is recorded with an empty text, so one empty string means that it came up
    // alone; an error would add an entry.
    ASSERT_EQ(dialogs.texts(), QStringList{QString()}) << "only the printer dialog";
    EXPECT_FALSE(w->edtNmProdutoIni->Text().isEmpty()) << "the rules ran and found the names";
    EXPECT_FALSE(w->edtNmProdutoFin->Text().isEmpty());
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    const QString branch = Lumeris::FiliProc();
    // The central is the branch's CDFILCENTCMP, or the branch itself where that column is null.
    const QString central = TestDatabases::scalar(
        db, QStringLiteral("SELECT COALESCE(CDFILCENTCMP, CDFILIAL) FROM FILIAL WHERE CDFILIAL = '%1'").arg(branch));
    // Counts product and supplier pairs with an active supplier, straight from the tables. No
    // product filter is needed because the range runs from the lowest code to the highest.
    const QString items = TestDatabases::scalar(
        db, QStringLiteral("SELECT COUNT(*) FROM PRODFORN PF JOIN FORNECEDOR F ON F.CDFORNEC = PF.CDFORNEC "
                           "WHERE F.IDATIVO = 'S'"));
    for (const QString& part : {QStringLiteral("Central de compras: ") + central, QStringLiteral("Filial solicitante: ") + branch,
                                QStringLiteral("Validade: 01/03/2024"), QStringLiteral("valer de 01/03/2024"),
                                QStringLiteral("Total de itens solicitados: ") + items})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in\n" << text.left(3000).toStdString();
}

TEST_P(BackendTest, PreviewOpensWithThePages)
{
    fullFilterSet();
    QTest::mouseClick(w->sbtPreview, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{});
    auto* preview = w->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_GE(preview->pageCount(), 1);
}

TEST_P(BackendTest, SaveAsAsksTheTitleAndWritesTheCopy)
{
    fullFilterSet();
    dialogs.textAnswers.push_back(QStringLiteral("Coleta semanal"));
    QTest::mouseClick(w->sbtSalvarComo, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Título do Relatório|Informe o título do relatório:")});
    // The title gives the end of the file name: "Coleta semanal" becomes coleta-semanal. The
    // source report stays beside the copy.
    EXPECT_EQ(reportFiles(), (QStringList{QStringLiteral("SUP003-coleta-semanal.xml"), QStringLiteral("SUP003.xml")}));
    EXPECT_EQ(w->chosenTitle(), QStringLiteral("Coleta semanal"));
}

TEST_P(BackendTest, EditOpensTheDesigner)
{
    fullFilterSet();
    QTest::mouseClick(w->sbtReportEdit, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{});
    auto* designer = w->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(designer->isVisible());
}

TEST_P(BackendTest, AnUnknownCodeStopsEveryCommand)
{
    w->depDataIni->SetDate(DateTime::EncodeDate(2024, 3, 1));
    w->depDataFin->SetDate(DateTime::EncodeDate(2024, 3, 31));
    // Has the shape of the picture set in SetUp, so it is refused for being unknown and not for
    // its format.
    w->medCdProdutoIni->setText(QStringLiteral("99.99.999.9999"));
    w->medCdProdutoFin->setText(highCode);
    for (QToolButton* button : {w->sbtPrint, w->sbtPreview, w->sbtSalvarComo, w->sbtReportEdit}) {
        // Moved away on each turn, because the command before left the focus in medCdProdutoIni;
        // otherwise the last check could pass without the command moving it.
        w->rbtTodosRegi->setFocus();
        dialogs.shown.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Produto não cadastrado.")}) << "no printer, no title";
        EXPECT_TRUE(w->medCdProdutoIni->Focused());
    }
    EXPECT_EQ(w->findChild<Report::ReportPreview*>(), nullptr);
    EXPECT_EQ(w->findChild<Report::ReportDesigner*>(), nullptr);
    EXPECT_EQ(reportFiles(), QStringList{QStringLiteral("SUP003.xml")});
}

TEST_P(BackendTest, TheLookupPagesSearchesAndPicks)
{
    ProductLookupDialog d(w, w->dtsProduto__, QStringLiteral("Produto"));
    int rows = d.rowsLoaded();
    // Each successful fetch can raise the row count, so it is read again until there is nothing
    // more to fetch.
    while (d.fetchMore())
        rows = d.rowsLoaded();
    EXPECT_EQ(rows, 40);
    d.search(lowCode.left(5));
    ASSERT_GT(d.rowsLoaded(), 0);
    // lowCode is the smallest code of all, so it comes first among the codes that share its first
    // five characters.
    EXPECT_EQ(d.codeAt(0), lowCode);
    // The new order must keep the search: after all pages are fetched, each row still has to start
    // with the same prefix.
    d.sortBy(1, Qt::DescendingOrder);
    while (d.fetchMore()) {
    }
    for (int i = 0; i < d.rowsLoaded(); ++i)
        EXPECT_TRUE(d.codeAt(i).startsWith(lowCode.left(5)));

    // A word of the first product's name, typed without its accents, finds it.
    const QString name = TestDatabases::scalar(
        db, QStringLiteral("SELECT NMPRODUTO FROM PRODUTO WHERE CDARVPROD = '%1'").arg(lowCode));
    // The first word of the name, folded and then put in capitals, so that the search has to
    // ignore case as well as accents.
    const QString word = SearchText::fold(name.section(u' ', 0, 0));
    // A new dialog, so the earlier search and sort order do not carry over.
    ProductLookupDialog byName(w, w->dtsProduto__, QStringLiteral("Produto"));
    byName.search(word.toUpper());
    while (byName.fetchMore()) {
    }
    QStringList codes;
    for (int i = 0; i < byName.rowsLoaded(); ++i)
        codes << byName.codeAt(i);
    EXPECT_TRUE(codes.contains(lowCode)) << word.toStdString();

    // Set before the click, because the click does not return while the modal dialog is open; the
    // timer fires inside the dialog's own event loop, types the code and confirms it with Return.
    QTimer::singleShot(0, [this] {
        auto* dialog = qobject_cast<ProductLookupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->searchBox(), highCode);
        QTest::keyClick(dialog->searchBox(), Qt::Key_Return);
    });
    // The real dialog behind the recorded lookup.
    dialogs.lookupAnswers.push_back([this](TDataSource* s) { return ProductLookup::exec(w, s, QStringLiteral("Produto")); });
    // The click reaches the recorded lookup, whose queued answer opens the real dialog; the checks
    // below run after the timer has confirmed it.
    QTest::mouseClick(w->sbtProdFin, Qt::LeftButton);
    EXPECT_EQ(w->medCdProdutoFin->Text(), highCode);
    EXPECT_FALSE(w->edtNmProdutoFin->Text().isEmpty());
}

// The backend's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(All, BackendTest, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

} // namespace
