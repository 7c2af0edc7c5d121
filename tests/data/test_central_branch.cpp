/*
 * Checks which central branch the price collection window finds for the current branch, on every
 * backend, and how the window's creation copes with a database error. The branch is global state
 * in Lumeris and the connection is global in DBGeral, so both are set before a window is created.
 * The table cases create one window each and compare its query with the expected row, some after a
 * second refresh. The creation test drives CriaPedColPrecReg without a database first and then
 * with one.
 */
#include "TestDatabases.h"
#include "TfrmPedColPrecReg.h"
#include "ui/controls/TApplication.h"
#include "data/DBGeral.h"
#include "ui/reports/ReportActions.h"
#include "core/Errors.h"
#include "core/Lumeris.h"
#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <map>

using TestDatabases::Backend;

namespace {

// The window lists its report definitions when it is created: give it copies of the shipped ones.
class WithReports : public ::testing::Environment
{
public:
    void SetUp() override { m_reports = std::make_unique<TempReportFolder>(); }
    void TearDown() override { m_reports.reset(); }

private:
    std::unique_ptr<TempReportFolder> m_reports;
};
// GoogleTest owns the environment and deletes it. The variable exists so that registration happens
// during static initialisation, before the tests start.
const auto* const kReports = ::testing::AddGlobalTestEnvironment(new WithReports);

// The demo branches plus one whose central branch has no row of its own.
const QString kOrphan = QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDFILCENTCMP) "
                                       "VALUES ('0090', 'Filial Órfã', '0098')");

// One row of the table: the branch to start from, perhaps a second branch, and the central code
// and name to find. An empty code means that the query must have no row.
struct CentralCase
{
    const char* what;
    const char* branch;
    const char* then; // a second refresh with this branch, through the report's parameter request
    const char* code;
    const char* name;
};

// Branch 0090 names 0098 as its central branch, and 0098 has no row, so the result is empty rather
// than 0090 itself. Only a branch that names no central branch, such as 0001, stands for itself.
// The last two rows end on the second branch's result, so a value left from the first refresh
// would show.
const CentralCase kCases[] = {
    {"no central branch: itself", "0001", nullptr, "0001", "Matriz São Paulo"},
    {"another central branch", "0012", nullptr, "0010", "Filial Recife"},
    {"central code with no row: no row", "0090", nullptr, "", ""},
    {"current branch with no row: no row", "0077", nullptr, "", ""},
    {"second refresh gives the second branch's", "0002", "0021", "0020", "Filial Porto Alegre"},
    {"second refresh back to a branch of its own", "0090", "0040", "0040", "Filial Goiânia"},
};

class CentralBranch : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        const QString why = TestDatabases::missing(GetParam());
        // A fatal failure in SetUp keeps the test body from running, but TearDown still runs.
        if (!why.isEmpty())
            GTEST_FAIL() << why.toStdString();
        // Kept for the whole process, so each backend's database is built once and the orphan
        // branch is inserted once; a second insert would repeat its code.
        static std::map<Backend, TestDatabases::Database> made;
        if (!made.count(GetParam())) {
            made[GetParam()] = TestDatabases::create(GetParam(), QStringLiteral("central"), 10);
            TestDatabases::write(made[GetParam()], {kOrphan});
        }
        DBGeral::open(made[GetParam()].reader);
    }
    void TearDown() override { DBGeral::close(); }
};

TEST_P(CentralBranch, EveryCaseOfTheTable)
{
    for (const CentralCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Set before the window is created, because the query is already open when CreateForm
        // returns.
        Lumeris::setFilial(QString::fromLatin1(c.branch));
        TfrmPedColPrecReg* form = nullptr;
        TApplication::CreateForm(form);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->qryCentComp->Active()); // open on its row or on none
        if (c.then) {
            // The first refresh's result, before the branch changes.
            Lumeris::setFilial(QString::fromLatin1(c.then));
            TParams none;
            bool handled = false;
            // Calls the handler directly, as the report would when it asks for its parameters. It
            // must run the query again with the branch set just above.
            form->rpddPadraoBeforeGetQueryParams(none, handled);
        }
        EXPECT_EQ(form->qryCentCompCDFILCENTCMP->AsString(), QString::fromUtf8(c.code));
        EXPECT_EQ(form->qryCentCompNMFILIAL_CENTRAL->AsString(), QString::fromUtf8(c.name));
        // Tells no row at all from a row with empty fields, which the two text checks cannot do.
        EXPECT_EQ(form->qryCentComp->IsEmpty(), *c.code == '\0');
        EXPECT_EQ(form->qryCentComp->ParamByName(QStringLiteral("P_CDFILIAL")).kind(), TParam::Kind::Variant);
        delete form;
    }
}

INSTANTIATE_TEST_SUITE_P(All, CentralBranch, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

int windowsOfTheScreen()
{
    // Looks through all widgets and not only visible ones, so a window that was created but not
    // shown is counted too.
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<TfrmPedColPrecReg*>(w))
            ++n;
    return n;
}

// A database error while the window is created reaches the caller; nothing half-made stays, and the
// next call tries again.
TEST(CentralBranchCreation, ADatabaseErrorLeavesNoWindowAndTheNextCallRetries)
{
    const TestDatabases::Database db = TestDatabases::create(Backend::SQLite, QStringLiteral("creation"), 5);
    Lumeris::setFilial(QStringLiteral("0002"));
    DBGeral::close();
    // Cleared so that the call below starts as if no window had been created.
    boStCriado = false;
    try {
        CriaPedColPrecReg();
        FAIL() << "the window was created without a database";
    } catch (const EUserError& e) {
        // The message has to name the query in the user's words and give the cause, and must not
        // contain the component's name.
        EXPECT_TRUE(e.text().contains(QStringLiteral("a consulta da filial central")))
            << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(QStringLiteral("qryCentComp"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("Não há banco de dados aberto"))) << e.text().toStdString();
    }
    // Lets pending events run before the count of windows is taken.
    QApplication::processEvents();
    EXPECT_FALSE(boStCriado);
    EXPECT_TRUE(frmPedColPrecReg.isNull());
    EXPECT_EQ(windowsOfTheScreen(), 0);

    DBGeral::open(db.reader);
    CriaPedColPrecReg();
    EXPECT_TRUE(boStCriado);
    ASSERT_FALSE(frmPedColPrecReg.isNull());
    // Branch 0002 belongs to central branch 0001, so this also shows that the retry ran the query
    // and did not just build a window.
    EXPECT_EQ(frmPedColPrecReg->qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("0001"));
    EXPECT_EQ(windowsOfTheScreen(), 1);
    // The pointer is read through data() for the delete, and the flag is set back by hand, so no
    // window or flag is left for a later test.
    delete frmPedColPrecReg.data();
    boStCriado = false;
    DBGeral::close();
}

} // namespace
