// The product range, its lookup and the four commands on each database the application supports.
#include "RecordingDialogs.h"
#include "TestDatabases.h"
#include "Cli_Sup00300/TfrmPedColPrecReg.h"
#include "controls/TApplication.h"
#include "services/Lumeris.h"
#include "services/ProductLookup.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using TestDatabases::Backend;

// Runs each test once per backend, on a new database with the real window open and the dialogs
// recorded instead of shown.
class BackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // A backend that is not available fails the test instead of skipping it, so a gap in the
        // setup is noticed. FAIL() also leaves SetUp here, with w still null.
        const QString why = TestDatabases::missing(GetParam());
        if (!why.isEmpty())
            FAIL() << why.toStdString();
        static int databases = 0; // one database per test: names are unique per label and process
        db = TestDatabases::create(GetParam(), QStringLiteral("commands%1").arg(++databases), 40);
        DBGeral::open(db.reader);
        // The lowest and highest codes are read from the data, so the range from one to the other
        // does not depend on how the products were generated.
        lowCode = TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDARVPROD) FROM PRODUTO"));
        highCode = TestDatabases::scalar(db, QStringLiteral("SELECT MAX(CDARVPROD) FROM PRODUTO"));
        Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
        Lumeris::setFilial(TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDFILIAL) FROM FILIAL")));
        TApplication::CreateForm(frmPedColPrecReg);
        boStCriado = true;
        w = frmPedColPrecReg;
        w->Show();
        // Focus is only given in an active window, and the tests below depend on where it is.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // Whatever was shown while the window opened is not part of the test.
        dialogs.shown.clear();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so the window may not exist. Closing may also free
        // it; w then turns null and the delete does nothing.
        if (w) {
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete w.data();
        }
        boStCriado = false;
        DBGeral::close();
    }

    RecordingDialogs dialogs;
    TestDatabases::Database db;
    QString lowCode, highCode;
    QPointer<TfrmPedColPrecReg> w;
};

TEST_P(BackendTest, EveryCommandPassesAFullFilterSet)
{
    // The filters and the focus are set again in each round, so a command cannot profit from or
    // suffer by what the one before it left.
    for (QToolButton* button : {w->sbtPrint, w->sbtPreview, w->sbtSalvarComo, w->sbtReportEdit}) {
        w->depDataIni->SetDate(DateTime::EncodeDate(2024, 3, 1));
        w->depDataFin->SetDate(DateTime::EncodeDate(2024, 3, 31));
        w->medCdProdutoIni->setText(lowCode);
        w->medCdProdutoFin->setText(highCode);
        w->medCdProdutoIni->setFocus();
        dialogs.shown.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(QStringLiteral("error")), QStringList{}) << button->objectName().toStdString();
        EXPECT_FALSE(w->edtNmProdutoIni->Text().isEmpty()) << "the rules ran and found the names";
        EXPECT_FALSE(w->edtNmProdutoFin->Text().isEmpty());
    }
}

TEST_P(BackendTest, AnUnknownCodeStopsEveryCommand)
{
    w->depDataIni->SetDate(DateTime::EncodeDate(2024, 3, 1));
    w->depDataFin->SetDate(DateTime::EncodeDate(2024, 3, 31));
    w->medCdProdutoIni->setText(QStringLiteral("99.99.999.9999"));
    w->medCdProdutoFin->setText(highCode);
    for (QToolButton* button : {w->sbtPrint, w->sbtPreview, w->sbtSalvarComo, w->sbtReportEdit}) {
        // The previous round left the focus in the initial code. Moving it away makes the check
        // below prove that this command brought it back.
        w->rbtTodosRegi->setFocus();
        dialogs.shown.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        // texts() without a kind takes every dialog, so a second message of any sort would fail
        // the test.
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Produto não cadastrado.")});
        EXPECT_TRUE(w->medCdProdutoIni->Focused());
    }
}

TEST_P(BackendTest, TheLookupPagesSearchesAndPicks)
{
    ProductLookupDialog d(w, w->dtsProduto__, QStringLiteral("Produto"));
    int rows = d.rowsLoaded();
    // The rows come in pages; fetchMore() returns false at the end, when the count must match the
    // 40 asked for in SetUp.
    while (d.fetchMore())
        rows = d.rowsLoaded();
    EXPECT_EQ(rows, 40);
    // Five characters cover the first two groups of the picture: "01.02" for a code such as
    // 01.02.003.0004.
    d.search(lowCode.left(5));
    ASSERT_GT(d.rowsLoaded(), 0);
    EXPECT_EQ(d.codeAt(0), lowCode);
    // Sorting must keep the search in force, so the pages are loaded to the end again and each row
    // is checked against the prefix.
    d.sortBy(1, Qt::DescendingOrder);
    while (d.fetchMore()) {
    }
    for (int i = 0; i < d.rowsLoaded(); ++i)
        EXPECT_TRUE(d.codeAt(i).startsWith(lowCode.left(5)));

    // A word of the first product's name, typed without its accents, finds it.
    const QString name = TestDatabases::scalar(
        db, QStringLiteral("SELECT NMPRODUTO FROM PRODUTO WHERE CDARVPROD = '%1'").arg(lowCode));
    // Only the first word of the name is used, and it is searched in capitals, so the match must
    // ignore letter case as well as accents.
    const QString word = ProductLookup::fold(name.section(u' ', 0, 0));
    ProductLookupDialog byName(w, w->dtsProduto__, QStringLiteral("Produto"));
    byName.search(word.toUpper());
    while (byName.fetchMore()) {
    }
    QStringList codes;
    for (int i = 0; i < byName.rowsLoaded(); ++i)
        codes << byName.codeAt(i);
    // Other products may share the word, so the code only has to be among the results.
    EXPECT_TRUE(codes.contains(lowCode)) << word.toStdString();

    // Queued before the click because the lookup is modal: the click does not return until the
    // dialog closes, and this runs inside the dialog's own event loop. It types the highest code
    // and confirms with Return.
    QTimer::singleShot(0, [this] {
        auto* dialog = qobject_cast<ProductLookupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->searchBox(), highCode);
        QTest::keyClick(dialog->searchBox(), Qt::Key_Return);
    });
    // The real dialog behind the recorded lookup.
    dialogs.lookupAnswers.push_back([this](TDataSource* s) { return ProductLookup::exec(w, s, QStringLiteral("Produto")); });
    QTest::mouseClick(w->sbtProdFin, Qt::LeftButton);
    // The picked code must reach the final field, and its name must be filled in too.
    EXPECT_EQ(w->medCdProdutoFin->Text(), highCode);
    EXPECT_FALSE(w->edtNmProdutoFin->Text().isEmpty());
}

// The database name becomes the last part of each test's name, so a failure tells which backend it
// came from.
INSTANTIATE_TEST_SUITE_P(All, BackendTest, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

} // namespace
