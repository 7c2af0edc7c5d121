// The window's layout: every control at its place with its caption, font, colour and first state,
// the window's own properties, and the tab order walked with real Tab presses.
#include "WindowFixture.h"
#include "core/Consiste.h"
#include "core/Lumeris.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Stands for "not compared" in a geometry. It survives being stored in a QRect: a height of -1 at
// top 135 gives a bottom of 133, and height() computes 133 - 135 + 1 = -1 again.
constexpr int kAny = -1;

struct Font
{
    int pointSize; // font height 11 is 8 points at 96 dpi, 12 is 9
    bool bold;
};

// One expected control, and one test. Members that may be left open (caption, font, colour,
// checked, a side of the geometry) are skipped by the test when open; the others are compared for
// each row.
struct ControlCase
{
    const char* name;
    const char* container;
    const char* className;
    QRect geometry; // kAny where the base window decides
    // nullptr skips the check, while "" demands an empty caption.
    const char* caption;
    // An empty optional here or in color skips the check, for controls whose look this table
    // leaves open.
    std::optional<Font> font;
    std::optional<TColor> color;
    bool enabled;
    // Compared with the focus policy even when the control is disabled: speNivel starts disabled
    // and still has true here.
    bool tabStop; // Tab may land on it (when enabled)
    int checked;  // -1: not a radio button
};

const Font kBold{8, true}, kRegular11{8, false}, kRegular12{9, false};

// Of the radio buttons in a group, the checked one alone has tabStop true, since Tab enters a
// group at its checked button. The name also becomes the test's name, so it must be unique and
// made of letters, digits and underscores.
const ControlCase kControls[] = {
    {"grbRegiao", "grbDadosRel", "QGroupBox", {4, 44, 146, 69}, "Região", kBold, {}, true, false, -1},
    {"grbComprador", "grbDadosRel", "QGroupBox", {156, 44, 139, 69}, "Comprador", kBold, {}, true, false, -1},
    {"grbDataEntrega", "grbDadosRel", "QGroupBox", {4, 113, 239, 69}, "Validade", kBold, {}, true, false, -1},
    {"grbOrdProduto",
     "grbDadosRel",
     "QGroupBox",
     {241, 113, 194, 69},
     "Ordenação por Produto",
     kBold,
     {},
     true,
     false,
     -1},
    {"grbProduto", "grbDadosRel", "QGroupBox", {5, 182, 430, 69}, "Produto", kBold, {}, true, false, -1},

    {"rbtTodosRegi", "grbRegiao", "TRadioButton", {6, 17, 64, 17}, "Todas", kBold, {}, true, true, 1},
    {"rbtListaRegi", "grbRegiao", "TRadioButton", {6, 43, 64, 17}, "Lista", kBold, {}, true, false, 0},
    {"sbtRegiao", "grbRegiao", "TButtonFlat", {72, 40, 21, 21}, nullptr, {}, {}, false, false, -1},
    {"rbtTodosComp", "grbComprador", "TRadioButton", {6, 17, 64, 17}, "Todos", kBold, {}, true, true, 1},
    {"rbtListaComp", "grbComprador", "TRadioButton", {6, 43, 64, 17}, "Lista", kBold, {}, true, false, 0},
    {"sbtComprador", "grbComprador", "TButtonFlat", {72, 40, 21, 21}, nullptr, {}, {}, false, false, -1},

    {"lblDataIni", "grbDataEntrega", "QLabel", {6, 18, 52, 13}, "Inicial", kBold, {}, true, false, -1},
    {"speDataIni",
     "grbDataEntrega",
     "TSpinEdit",
     {46, 15, 40, 22},
     "1",
     kRegular11,
     TColor::clInfoBk,
     true,
     true,
     -1},
    {"depDataIni",
     "grbDataEntrega",
     "TDateEditPlus",
     {90, 15, 100, 21},
     "",
     kRegular12,
     TColor::clInfoBk,
     true,
     true,
     -1},
    {"edtDataIni",
     "grbDataEntrega",
     "TEdit",
     {193, 15, 40, 21},
     "",
     kRegular12,
     TColor::clBtnFace,
     false,
     false,
     -1},
    {"lblDataFin", "grbDataEntrega", "QLabel", {6, 43, 52, 13}, "Final", kBold, {}, true, false, -1},
    {"speDataFin",
     "grbDataEntrega",
     "TSpinEdit",
     {46, 40, 40, 22},
     "1",
     kRegular11,
     TColor::clInfoBk,
     true,
     true,
     -1},
    {"depDataFin",
     "grbDataEntrega",
     "TDateEditPlus",
     {90, 40, 100, 21},
     "",
     kRegular12,
     TColor::clInfoBk,
     true,
     true,
     -1},
    {"edtDataFin",
     "grbDataEntrega",
     "TEdit",
     {193, 40, 40, 21},
     "",
     kRegular12,
     TColor::clBtnFace,
     false,
     false,
     -1},

    {"rbtCodigo", "grbOrdProduto", "TRadioButton", {6, 17, 165, 17}, "Código", kBold, {}, true, true, 1},
    {"rbtAlfaNiv",
     "grbOrdProduto",
     "TRadioButton",
     {6, 43, 165, 17},
     "Alfabética pelo Nível",
     kBold,
     {},
     true,
     false,
     0},
    {"speNivel",
     "grbOrdProduto",
     "TSpinEdit",
     {150, 40, 41, 22},
     "0",
     kRegular11,
     TColor::clBtnFace,
     false,
     true,
     -1},

    {"lblProdIni", "grbProduto", "QLabel", {6, 18, 52, 13}, "Inicial", kBold, {}, true, false, -1},
    {"medCdProdutoIni",
     "grbProduto",
     "TMaskEdit",
     {46, 15, 100, 21},
     "",
     kRegular11,
     TColor::clWindow,
     true,
     true,
     -1},
    {"sbtProdIni", "grbProduto", "TBtnPesquisa", {149, 16, 21, 21}, nullptr, {}, {}, true, false, -1},
    {"edtNmProdutoIni",
     "grbProduto",
     "TEdit",
     {173, 15, 251, 21},
     "",
     {},
     TColor::clBtnFace,
     false,
     true,
     -1},
    {"lblProdfin", "grbProduto", "QLabel", {6, 43, 52, 13}, "Final", kBold, {}, true, false, -1},
    {"medCdProdutoFin",
     "grbProduto",
     "TMaskEdit",
     {46, 40, 100, 21},
     "",
     kRegular11,
     TColor::clWindow,
     true,
     true,
     -1},
    {"sbtProdFin", "grbProduto", "TBtnPesquisa", {149, 40, 21, 21}, nullptr, {}, {}, true, false, -1},
    {"edtNmProdutoFin",
     "grbProduto",
     "TEdit",
     {173, 40, 251, 21},
     "",
     {},
     TColor::clBtnFace,
     false,
     true,
     -1},

    // What this window sets on the base window's parts.
    {"lblCodTela", "frmPedColPrecReg", "QLabel", {182, 135, 52, kAny}, "SUP00300", {}, {}, true, false, -1},
    {"grbDadosRel",
     "frmPedColPrecReg",
     "QGroupBox",
     {kAny, kAny, 439, 255},
     nullptr,
     {},
     {},
     true,
     false,
     -1},
    {"bvlSeparator", "grbDadosRel", "QFrame", {kAny, kAny, 435, kAny}, nullptr, {}, {}, true, false, -1},
    {"panRelat", "grbDadosRel", "QFrame", {kAny, kAny, 435, kAny}, nullptr, {}, {}, true, false, -1},
    {"cbbReportNames", "panRelat", "QComboBox", {66, kAny, 366, kAny}, nullptr, {}, {}, true, true, -1},
    {"panMenu", "frmPedColPrecReg", "QFrame", {kAny, kAny, 439, kAny}, nullptr, {}, {}, true, false, -1},
    {"lblCodRel", "panMenu", "QLabel", {kAny, kAny, 40, kAny}, "SUP003", {}, {}, true, false, -1},
};

// Gives the text a user would read on the control, whatever its class calls it. The casts are
// tried in turn and the first match wins, so the date edit has to come before the general line
// edit: otherwise a blank date would read as its slashes. A control of no listed class gives a
// null string, which compares equal to "".
QString captionOf(QWidget* w)
{
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* d = qobject_cast<TDateEditPlus*>(w)) // its mask shows "__/__/____", text() "//"
        return Consiste::EmptyString(d->Text()) ? QString() : d->Text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* s = qobject_cast<TSpinEdit*>(w))
        return s->Text();
    return {};
}

// Builds a new window for each row, so no row sees a state that another one left.
class WindowLayout : public ::testing::TestWithParam<ControlCase>
{
protected:
    TfrmPedColPrecReg window; // as built from its layout, before it is created and activated
};

// Finds the control by object name at any depth, then compares the row with it. The parent's name
// is checked separately, because the geometry is relative to the parent: the same left and top in
// another group box would be another place.
TEST_P(WindowLayout, ControlIsAtItsPlaceWithItsLookAndFirstState)
{
    const ControlCase c = GetParam();
    auto* w = window.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr);
    // inherits() also accepts a base class, so a row naming QFrame or QLabel passes for a class
    // derived from it; the real class name is printed on failure.
    EXPECT_TRUE(w->inherits(c.className)) << w->metaObject()->className();
    ASSERT_NE(w->parentWidget(), nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.container));

    const QRect g = w->geometry();
    const int expected[] = {c.geometry.x(), c.geometry.y(), c.geometry.width(), c.geometry.height()};
    const int actual[] = {g.x(), g.y(), g.width(), g.height()};
    const char* what[] = {"left", "top", "width", "height"};
    // The sides are compared one by one so that kAny drops a single side: cbbReportNames, with
    // {66, kAny, 366, kAny}, is still held to its left and width.
    for (int i = 0; i < 4; ++i) {
        if (expected[i] != kAny) {
            EXPECT_EQ(actual[i], expected[i]) << what[i];
        }
    }
    if (c.caption) {
        EXPECT_EQ(captionOf(w), QString::fromUtf8(c.caption));
    }
    if (c.font) {
        EXPECT_EQ(w->font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(w->font().pointSize(), c.font->pointSize);
        EXPECT_EQ(w->font().bold(), c.font->bold);
    }
    if (c.color) {
        // A row with a colour must name a control that is also a TWinControl. The colour is
        // checked twice, as the control's own value and as the palette's Base that Qt paints with,
        // since one could change without the other.
        auto* control = dynamic_cast<TWinControl*>(w);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Color(), *c.color);
        EXPECT_EQ(w->palette().color(QPalette::Base), toQColor(*c.color));
    }
    EXPECT_EQ(w->isEnabled(), c.enabled);
    // The mask keeps the Tab bit alone: StrongFocus includes it and gives true, ClickFocus and
    // NoFocus lack it and give false.
    EXPECT_EQ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus, c.tabStop) << w->focusPolicy();
    // 0 and 1 both ask for a check, -1 for none. A row with 0 or 1 must name a button, because the
    // result of the cast is used directly.
    if (c.checked >= 0) {
        EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->isChecked(), c.checked == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, WindowLayout, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

class Window : public ::testing::Test
{
protected:
    TfrmPedColPrecReg window;
};

TEST_F(Window, CaptionSizeHelpAndName)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("frmPedColPrecReg"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pedido de Coleta por Região"));
    EXPECT_EQ(window.size(), QSize(439, 282));
    EXPECT_EQ(window.pos(), QPoint(419, 188));
    EXPECT_EQ(window.helpFile(), QStringLiteral("SupHelp.hlp"));
    EXPECT_EQ(window.helpContext(), 12800300);
}

// Fixes the ranges and starting values that the table of controls has no columns for. Both week
// boxes must agree, as must both date edits, so each pair runs through one loop.
TEST_F(Window, WeekBoxesSpinAndDateEditsSettings)
{
    for (TSpinEdit* week : {window.speDataIni, window.speDataFin}) {
        EXPECT_EQ(week->MinValue(), 1);
        EXPECT_EQ(week->MaxValue(), 53);
        EXPECT_EQ(week->Value(), 1);
        EXPECT_EQ(week->MaxLength(), 2);
        EXPECT_TRUE(week->EditorEnabled());
    }
    // The level box starts with both bounds at 0, and the table also expects it disabled at that
    // point.
    EXPECT_EQ(window.speNivel->MinValue(), 0);
    EXPECT_EQ(window.speNivel->MaxValue(), 0);
    EXPECT_EQ(window.speNivel->Value(), 0);
    EXPECT_TRUE(window.speNivel->EditorEnabled()); // digits typed within the range, as the arrows
    EXPECT_EQ(window.speNivel->MaxLength(), 2);
    // The lists are compared as a whole, so the order counts: Sunday is at index 0 and Saturday at
    // 6.
    const QStringList days = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                              QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                              QStringLiteral("Sábado")};
    for (TDateEditPlus* date : {window.depDataIni, window.depDataFin}) {
        EXPECT_EQ(date->ValidDateColor, toQColor(TColor::clBlue));
        EXPECT_FALSE(date->SaveTime);
        EXPECT_EQ(date->NomeSemana, days);
        EXPECT_TRUE(Consiste::EmptyString(date->Text()));
    }
    EXPECT_TRUE(window.medCdProdutoIni->EditMask().isEmpty());
    EXPECT_TRUE(window.medCdProdutoFin->EditMask().isEmpty());
}

// Checks the four search buttons for what they share, then the two product buttons for their link
// to a code box.
TEST_F(Window, SearchButtonsHaveTheirGlyphHintAndLookup)
{
    // The elements of a braced list need one type, and the product buttons are TBtnPesquisa, so
    // each pointer is cast to the common base.
    for (TButtonFlat* b :
         {static_cast<TButtonFlat*>(window.sbtRegiao), static_cast<TButtonFlat*>(window.sbtComprador),
          static_cast<TButtonFlat*>(window.sbtProdIni), static_cast<TButtonFlat*>(window.sbtProdFin)}) {
        EXPECT_EQ(b->toolTip(), QStringLiteral("Pesquisar")) << b->objectName().toStdString();
        EXPECT_FALSE(b->icon().isNull());
        // The region and buyer buttons start disabled, so the icon must give a picture in that
        // mode too.
        EXPECT_FALSE(b->icon().pixmap(16, QIcon::Disabled).isNull());
        // Without focus the buttons are passed over by Tab, which the walks in TabOrder rely on
        // once a button is enabled.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    // Each button is paired with its own code box, so links swapped between initial and final
    // would fail here. The data source is the same for both.
    const std::pair<TBtnPesquisa*, TMaskEdit*> lookups[] = {{window.sbtProdIni, window.medCdProdutoIni},
                                                            {window.sbtProdFin, window.medCdProdutoFin}};
    for (const auto& [button, code] : lookups) {
        EXPECT_EQ(button->associate(), code);
        EXPECT_EQ(button->Title, QStringLiteral("Produto"));
        EXPECT_EQ(button->DataSource, window.dtsProduto__);
        EXPECT_EQ(button->EmptyError, QStringLiteral("Não há produto cadastrado."));
    }
}

// Nothing creates or activates the window here, so these are the values its construction leaves:
// no region or buyer chosen, no first activation noted, and the edits blank.
TEST_F(Window, FilterStateAtCreation)
{
    EXPECT_TRUE(window.listaRegi().isEmpty());
    EXPECT_TRUE(window.listaComp().isEmpty());
    EXPECT_FALSE(window.primAtivacao());
    for (TEdit* e :
         {static_cast<TEdit*>(window.edtDataIni), static_cast<TEdit*>(window.edtDataFin),
          static_cast<TEdit*>(window.medCdProdutoIni), static_cast<TEdit*>(window.medCdProdutoFin),
          static_cast<TEdit*>(window.edtNmProdutoIni), static_cast<TEdit*>(window.edtNmProdutoFin)})
        EXPECT_TRUE(e->Text().isEmpty()) << e->objectName().toStdString();
}

// The tab order, walked with real Tab presses in the opened window.
class TabOrder : public WindowFixture
{
protected:
    QStringList database() const override { return TestDatabase::branches(); }
    QString branch() const override { return QStringLiteral("0002"); }
    bool inHost() const override { return true; }

    // Presses Tab the given number of times and returns the name of the focused control after each
    // press. The starting control is therefore not in the list unless the walk comes back to it.
    // Each key goes to whichever widget has the focus at that moment, as with a real keyboard, and
    // a backward step is sent as Backtab with Shift.
    QStringList walk(int presses, bool backwards = false)
    {
        QStringList visited;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            const QString name = focusName();
            // A press that leaves no named focus is kept as an entry, so the list stays as long as
            // the number of presses and a failure shows where the focus was lost.
            visited << (name.isNull() ? QStringLiteral("(none)") : name);
        }
        return visited;
    }
};

// Walks the whole ring: ten presses from the report box lead back to it. The disabled controls,
// such as speNivel and the two name edits, are missing from the list although their focus policy
// takes Tab.
TEST_F(TabOrder, VisitsEachGroupAtItsCheckedButtonThenTheRows)
{
    w->cbbReportNames->setFocus();
    const QStringList forward = {QStringLiteral("rbtTodosRegi"),    QStringLiteral("rbtTodosComp"),
                                 QStringLiteral("speDataIni"),      QStringLiteral("depDataIni"),
                                 QStringLiteral("speDataFin"),      QStringLiteral("depDataFin"),
                                 QStringLiteral("rbtCodigo"),       QStringLiteral("medCdProdutoIni"),
                                 QStringLiteral("medCdProdutoFin"), QStringLiteral("cbbReportNames")};
    EXPECT_EQ(walk(forward.size()), forward);

    // The forward walk ended on cbbReportNames, so the backward one starts there. rbegin() + 1
    // leaves that name out, the reversed list runs from medCdProdutoFin to rbtTodosRegi, and the
    // name is then added at the end: again ten presses.
    QStringList backward(forward.rbegin() + 1, forward.rend());
    backward << QStringLiteral("cbbReportNames");
    EXPECT_EQ(walk(backward.size(), true), backward);
    // Passing through the empty fields must not bring up a message.
    EXPECT_TRUE(dialogs->shown.empty());
}

// With the other button of each group checked, the stop in that group moves to it. The enabled
// level box joins the ring after rbtAlfaNiv, which makes eleven stops instead of ten.
TEST_F(TabOrder, FollowsTheCheckAndReachesTheLevelWhenItIsEnabled)
{
    QTest::mouseClick(w->rbtListaRegi, Qt::LeftButton);
    // Together with the two mouse clicks this covers both ways of checking, and shows that the
    // stop depends on the check and not on where the focus was last.
    w->rbtListaComp->setChecked_(true); // by code: the focus never was on it
    QTest::mouseClick(w->rbtAlfaNiv, Qt::LeftButton);
    // If the level box were still disabled, Tab would pass over it and the walk would fail with a
    // less clear message.
    ASSERT_TRUE(w->speNivel->isEnabled());
    w->cbbReportNames->setFocus();
    const QStringList forward = {
        QStringLiteral("rbtListaRegi"),    QStringLiteral("rbtListaComp"),  QStringLiteral("speDataIni"),
        QStringLiteral("depDataIni"),      QStringLiteral("speDataFin"),    QStringLiteral("depDataFin"),
        QStringLiteral("rbtAlfaNiv"),      QStringLiteral("speNivel"),      QStringLiteral("medCdProdutoIni"),
        QStringLiteral("medCdProdutoFin"), QStringLiteral("cbbReportNames")};
    EXPECT_EQ(walk(forward.size()), forward);
    EXPECT_TRUE(dialogs->shown.empty());
}

// Down moves check and focus together from "Todas" to "Lista". The new check enables the region's
// search button, but the list of chosen regions stays empty: checking by arrow key picks nothing.
TEST_F(TabOrder, ArrowsMoveTheCheckInsideAGroup)
{
    w->rbtTodosRegi->SetFocus();
    QTest::keyClick(w->rbtTodosRegi, Qt::Key_Down);
    EXPECT_TRUE(w->rbtListaRegi->Checked());
    EXPECT_TRUE(w->rbtListaRegi->Focused());
    EXPECT_TRUE(w->sbtRegiao->isEnabled());
    EXPECT_TRUE(w->listaRegi().isEmpty());
}

} // namespace
