// The window's life: created once through the entry, defaults at the first activation only, a
// fresh window after a close, the level maximum from the product picture, the hourglass cursor.
#include "TfrmPedColPrecReg.h"
#include "MdiHost.h"
#include "QtPrinters.h"
#include "RecordingDialogs.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "data/DBGeral.h"
#include "core/Consiste.h"
#include "core/Errors.h"
#include "core/Lumeris.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Four levels separated by dots, so the level maximum comes out as 4 - 2 = 2, the figure the
// defaults check expects.
const QString kPicture = QStringLiteral("99.99.999.9999");

// Shared setup for the window tests: the picture and branch settings, a database, recorded dialogs
// and an MDI host. A test opens its window, inspects it and must close it before returning,
// because the destructor checks that the created flag is down again.
class Lifecycle : public ::testing::Test
{
protected:
    Lifecycle()
    {
        // Picture and branch are global settings, so they are set again for each test; one test
        // below changes the picture halfway and relies on this.
        Lumeris::setPicture(Lumeris::ptProduto, kPicture);
        Lumeris::setFilial(QStringLiteral("0002"));
    }
    // The destructor body runs before the members are destroyed, so the flag is checked while the
    // host and database still exist.
    ~Lifecycle() override { EXPECT_FALSE(boStCriado) << "the window outlived its test"; }

    void close(TfrmPedColPrecReg* window)
    {
        window->subWindow()->close();
        // Deferred deletion waits for an event loop, which is not running inside a test body.
        // Delivering those events here makes the window really go away before the next check.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempReportFolder reports;
    // Held by pointer so that a test can drop the database to make a lookup fail, then build a new
    // one.
    std::unique_ptr<TestDatabase> db = std::make_unique<TestDatabase>();
    RecordingDialogs dialogs;
    MdiHost host;
};

// Expects the window to have been activated, with the picture in force still the four-level one;
// the masks are compared with the current global picture.
void expectFirstActivationDefaults(TfrmPedColPrecReg* w)
{
    EXPECT_FALSE(w->primAtivacao());
    EXPECT_EQ(w->listaRegi(), QStringLiteral("T"));
    EXPECT_EQ(w->listaComp(), QStringLiteral("T"));
    const QString mask = Lumeris::DBPict(Lumeris::ptProduto);
    EXPECT_EQ(w->medCdProdutoIni->EditMask(), mask);
    EXPECT_EQ(w->medCdProdutoFin->EditMask(), mask);
    EXPECT_EQ(w->qryProdutoCDPRODUTO->EditMask, mask);
    EXPECT_EQ(w->qryProdutoCDARVPROD->EditMask, mask);
    // The date lines are brought in line with the (empty) dates before the user touches them.
    EXPECT_EQ(w->edtDataIni->Text(), Consiste::NomeSemana(w->depDataIni->GetDate()).left(3));
    EXPECT_EQ(w->edtDataFin->Text(), Consiste::NomeSemana(w->depDataFin->GetDate()).left(3));
    EXPECT_EQ(w->speNivel->MaxValue(), 2); // four levels
    EXPECT_EQ(w->speNivel->MinValue(), 0);
    EXPECT_EQ(w->speNivel->Value(), 0);
}

TEST_F(Lifecycle, EntryCreatesTheWindowWhichRunsItsDefaultsAtTheFirstActivation)
{
    EXPECT_FALSE(boStCriado);
    CriaPedColPrecReg();
    ASSERT_TRUE(boStCriado);
    ASSERT_FALSE(frmPedColPrecReg.isNull());
    TfrmPedColPrecReg* w = frmPedColPrecReg;
    EXPECT_EQ(host.area()->activeSubWindow(), w->subWindow());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->subWindow()->windowTitle(), QStringLiteral("Pedido de Coleta por Região"));
    EXPECT_EQ(w->subWindow()->pos(), QPoint(419, 188));
    EXPECT_EQ(w->size(), QSize(439, 282));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the border is fixed";
    expectFirstActivationDefaults(w);
    // The creation step looked the central branch up.
    EXPECT_TRUE(w->qryCentComp->Active());
    // The fixture's own branch is 0002, so reading 0001 shows that the central branch was looked
    // up and not just the current one repeated.
    EXPECT_EQ(w->qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("0001"));
    EXPECT_EQ(w->qryCentCompNMFILIAL_CENTRAL->AsString(), QStringLiteral("Matriz São Paulo"));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'\n').toStdString();
    close(w);
}

// Counts activations of the real window class.
class CountingWindow : public TfrmPedColPrecReg
{
public:
    void FormActivate(QObject* sender) override
    {
        ++activations;
        TfrmPedColPrecReg::FormActivate(sender);
    }
    int activations = 0;
};

TEST_F(Lifecycle, CreationMarksTheDefaultsPendingAndActivatingAgainChangesNothing)
{
    CountingWindow* w = nullptr;
    // Creating the form directly, without showing it, leaves a gap before the first activation in
    // which the pending defaults can be observed.
    TApplication::CreateForm(w);
    EXPECT_TRUE(w->primAtivacao());
    EXPECT_TRUE(w->listaRegi().isEmpty());
    EXPECT_TRUE(w->medCdProdutoIni->EditMask().isEmpty());
    EXPECT_EQ(w->activations, 0);

    host.show(w);
    EXPECT_EQ(w->activations, 1);
    expectFirstActivationDefaults(w);

    // This click clears the "T" set by the defaults, so a second run of them would be noticed.
    QTest::mouseClick(w->rbtListaRegi, Qt::LeftButton);
    EXPECT_TRUE(w->listaRegi().isEmpty());
    // Eight levels would give a maximum of 6 and another mask; the old mask and the 2 checked
    // below prove that the picture was not read again.
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("9.9.9.9.9.9.9.9"));
    // Another window has to take the activation first, otherwise activating this one again would
    // change nothing and the count would stay at 1.
    TForm* other = host.open<TForm>();
    host.activate(w);
    EXPECT_EQ(w->activations, 2);
    EXPECT_TRUE(w->listaRegi().isEmpty());
    EXPECT_EQ(w->listaComp(), QStringLiteral("T"));
    // Compared with the original picture directly, since the global one has changed by now.
    EXPECT_EQ(w->medCdProdutoIni->EditMask(), TDBPicture(kPicture).editMask());
    EXPECT_EQ(w->speNivel->MaxValue(), 2);
    other->subWindow()->close();
    close(w);
}

TEST_F(Lifecycle, ASecondEntryBringsTheSameWindowForwardRestoredWithItsFilters)
{
    CriaPedColPrecReg();
    // A QPointer turns null when its object is destroyed, so it can be compared or tested later
    // without touching a dead window.
    QPointer<TfrmPedColPrecReg> first = frmPedColPrecReg;
    QTest::mouseClick(first->rbtListaComp, Qt::LeftButton);
    first->subWindow()->showMinimized();
    ASSERT_TRUE(first->isMinimized_());

    CriaPedColPrecReg();
    EXPECT_EQ(frmPedColPrecReg, first);
    EXPECT_EQ(host.area()->subWindowList().size(), 1);
    EXPECT_FALSE(first->isMinimized_());
    EXPECT_TRUE(first->rbtListaComp->Checked());
    EXPECT_TRUE(first->listaComp().isEmpty());
    close(first);
}

TEST_F(Lifecycle, CloseThenEntryGivesAFreshWindowAndNeverTheFreedOne)
{
    CriaPedColPrecReg();
    QPointer<TfrmPedColPrecReg> first = frmPedColPrecReg;
    // Both clicks move the first window away from its defaults, so any state carried over would
    // show in the checks on the fresh one.
    QTest::mouseClick(first->rbtListaRegi, Qt::LeftButton);
    QTest::mouseClick(first->rbtAlfaNiv, Qt::LeftButton);
    close(first);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(boStCriado);
    EXPECT_TRUE(frmPedColPrecReg.isNull()) << "the module variable reads null, not a freed window";
    EXPECT_TRUE(host.area()->subWindowList().isEmpty());

    CriaPedColPrecReg();
    ASSERT_FALSE(frmPedColPrecReg.isNull());
    TfrmPedColPrecReg* fresh = frmPedColPrecReg;
    expectFirstActivationDefaults(fresh);
    EXPECT_TRUE(fresh->rbtTodosRegi->Checked());
    EXPECT_TRUE(fresh->rbtCodigo->Checked());
    EXPECT_FALSE(fresh->speNivel->isEnabled());
    close(fresh);
}

struct LevelCase
{
    const char* picture;
    int levels;
    int maximum;
};

class LevelMaximum : public Lifecycle, public ::testing::WithParamInterface<LevelCase>
{
};

// Below two levels the maximum equals the level count; from two on it is the count less two. It
// therefore falls from 1 at one level to 0 at two, then rises again: 3 gives 1 and 6 gives 4.
TEST_P(LevelMaximum, FollowsTheLevelCountBelowTwoElseTwoLess)
{
    // Must come before the window is opened, because the maximum is set at the first activation
    // only. It replaces the fixture's picture.
    Lumeris::setPicture(Lumeris::ptProduto, QString::fromLatin1(GetParam().picture));
    // Confirms the level count by itself first, so a wrong count stops the test before a window is
    // open.
    ASSERT_EQ(Lumeris::DBPictObj(Lumeris::ptProduto)->GetTtNiveis(), GetParam().levels);
    CriaPedColPrecReg();
    EXPECT_EQ(frmPedColPrecReg->speNivel->MaxValue(), GetParam().maximum);
    EXPECT_EQ(frmPedColPrecReg->speNivel->Value(), 0);
    close(frmPedColPrecReg);
}

// The level count also forms the test name, as in "3Levels", so each case needs a different count.
INSTANTIATE_TEST_SUITE_P(Window, LevelMaximum,
                         ::testing::Values(LevelCase{"", 0, 0}, LevelCase{"9999", 1, 1},
                                           LevelCase{"99.99", 2, 0}, LevelCase{"9.99.999", 3, 1},
                                           LevelCase{"9.9.9.9.9.9", 6, 4}),
                         [](const auto& info) { return std::to_string(info.param.levels) + "Levels"; });

TEST_F(Lifecycle, TheHourGlassShowsWhileTheWindowOpensAndGoesAfterwards)
{
    std::vector<Qt::CursorShape> whileOpening;
    // The cursor is sampled at the moment of activation, as it is already restored when the entry
    // returns. With no override cursor the arrow is recorded, which would fail the comparison.
    QObject::connect(host.area(), &QMdiArea::subWindowActivated, host.area(), [&] {
        const QCursor* c = QApplication::overrideCursor();
        whileOpening.push_back(c ? c->shape() : Qt::ArrowCursor);
    });
    CriaPedColPrecReg();
    // One element means exactly one activation during opening; the check comes before the close,
    // which may signal again.
    EXPECT_EQ(whileOpening, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    close(frmPedColPrecReg);
}

TEST_F(Lifecycle, AFailedCreationRestoresTheCursorLeavesNoWindowAndCanBeRetried)
{
    db.reset(); // the central-branch lookup of the creation step fails
    EXPECT_THROW(CriaPedColPrecReg(), EUserError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(boStCriado);
    EXPECT_TRUE(frmPedColPrecReg.isNull());
    // Lets any deferred deletion of the half-created window take place before the subwindows are
    // counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.area()->subWindowList().isEmpty());

    // With a database back, the same entry must succeed, which shows that the failure left no
    // state blocking a new window.
    db = std::make_unique<TestDatabase>();
    CriaPedColPrecReg();
    ASSERT_TRUE(boStCriado);
    expectFirstActivationDefaults(frmPedColPrecReg);
    close(frmPedColPrecReg);
}

} // namespace
