// The window's parameter callback: each known name in its kind and value, parameter lists parsed from
// real query texts.
#include "ReportFixture.h"
#include "reports/ReportDefinition.h"

#include <QFile>
#include <functional>

namespace {

// Drives the window's query-parameter handler with parameter lists parsed from query texts and
// checks what it leaves in each parameter. A table of cases pairs a query and a filter setup with
// the kinds and values expected, and one parameterized test runs them all in the same order:
// dates, filters, parse, handler, checks. Two further tests stand apart: one feeds picked lists
// through the dialogs, the other compares the parameter names found in the shipped report's query
// variants.
QString sup003Query()
{
    // SUP_SOURCE_DIR has to be a string literal, since it is joined to the path by literal
    // concatenation at compile time.
    return Report::load(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml")).queryFor(QString());
}

// Every name the callback knows, and names just outside its numbered ranges.
QString allNamesQuery()
{
    // Index 0 stands for the bare name and the others for a numbered suffix. Regions run to 18 and
    // buyers to 8, one past the last number the tests expect to be filled (17 and 7), so an upper
    // bound that is too generous shows up.
    QStringList names{QStringLiteral("P_CDFILIAL")};
    for (int i = 0; i <= 18; ++i)
        names << (i == 0 ? QStringLiteral("L_CDREGIAO") : QStringLiteral("L_CDREGIAO%1").arg(i));
    for (int i = 0; i <= 8; ++i)
        names << (i == 0 ? QStringLiteral("L_CDCOMPRADOR") : QStringLiteral("L_CDCOMPRADOR%1").arg(i));
    names << QStringLiteral("P_DTINI") << QStringLiteral("P_DTFIN") << QStringLiteral("P_DTINICIAL")
          << QStringLiteral("P_DTFINAL") << QStringLiteral("P_CDPRODINI") << QStringLiteral("P_CDPRODFIN")
          << QStringLiteral("P_TPRODUTO") << QStringLiteral("P_NIVEL") << QStringLiteral("P_NIVELCLAS")
          << QStringLiteral("P_CDFILIPROC")
          << QStringLiteral("X_OUTRO");
    // The condition that is true in any case lets each name append its own AND line without a
    // special first one.
    QString sql = QStringLiteral("SELECT 1 FROM FILIAL WHERE 1 = 1");
    // One arg() call replaces both %1 marks, so each name appears once as a parameter and once
    // inside quotes, where the parser has to pass over it.
    for (const QString& n : names)
        sql += QStringLiteral("\n  AND (:%1 IS NULL OR ':%1' <> '')").arg(n); // the literal is no parameter
    return sql;
}

using Kind = TParam::Kind;
struct Expect
{
    QString name;
    Kind kind;
    QVariant value; // invalid: any value
};

struct Case
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // A function rather than a text, so that the report file is read while the test runs and not
    // during static initialization.
    std::function<QString()> query;
    std::function<void(TfrmPedColPrecReg&)> filters;
    std::vector<Expect> expected;
    QStringList untouched; // present in the list, left as they were
};

// WithParamInterface adds GetParam() to a fixture that is already a test class.
class Callback : public ReportFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(Callback, AssignsEachKnownNameInItsKind)
{
    setDates();
    GetParam().filters(*window);
    TParams params = TParams::parse(GetParam().query());
    // A marker value is planted first. A handler that assigned these names would change the text
    // or the kind, and both are compared at the end.
    for (const QString& name : GetParam().untouched)
        params.ParamByName(name).SetAsString(QStringLiteral("antes"));
    // Closed here so that finding it active afterwards proves the handler opened it.
    window->qryCentComp->Close();
    // Both starting values are tried, so a handler that sets the flag to a constant fails on one
    // of them. The second pass also works on parameters already filled, and the checks below see
    // its result.
    for (bool handled : {false, true}) {
        const bool before = handled;
        window->rpddPadraoBeforeGetQueryParams(params, handled);
        EXPECT_EQ(handled, before);
    }
    EXPECT_TRUE(window->qryCentComp->Active()); // refreshed on every call, whatever the list holds
    EXPECT_EQ(window->qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("0001"));
    for (const Expect& e : GetParam().expected) {
        const TParam* p = params.FindParam(e.name);
        // Stops the test before a missing parameter is dereferenced.
        ASSERT_NE(p, nullptr) << e.name.toStdString();
        EXPECT_EQ(p->kind(), e.kind) << e.name.toStdString();
        // With an invalid QVariant only the kind is compared, as for the two codes in
        // NoProductCodes.
        if (e.value.isValid()) {
            EXPECT_EQ(p->Value(), e.value) << e.name.toStdString() << ": " << p->AsString().toStdString();
        }
    }
    for (const QString& name : GetParam().untouched) {
        EXPECT_EQ(params.ParamByName(name).kind(), Kind::String) << name.toStdString();
        EXPECT_EQ(params.ParamByName(name).AsString(), QStringLiteral("antes")) << name.toStdString();
    }
}

const auto none = [](TfrmPedColPrecReg&) {};
const QString kNoCode = QStringLiteral("  .  .   .    "); // what an empty product-code edit shows

// Builds 18 expectations, the bare name and suffixes 1 to 17, all sharing one value.
std::vector<Expect> regionNames(const QString& value)
{
    std::vector<Expect> e{{QStringLiteral("L_CDREGIAO"), Kind::String, value}};
    for (int i = 1; i <= 17; ++i)
        e.push_back({QStringLiteral("L_CDREGIAO%1").arg(i), Kind::String, value});
    return e;
}

// With neither product code P_TPRODUTO is "T"; one code alone turns it into a single blank. The
// final code is expected with a tail of Zs, so that longer codes starting with it still sort below
// the bound. Entries may list only the names they are about; the others in the query go unchecked.
const Case kCases[] = {
    {"NoKnownName", [] { return QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :X_OUTRO"); }, none, {},
     {QStringLiteral("X_OUTRO")}},
    {"OnlyOneNumberedRegion", [] { return QStringLiteral("SELECT 1 FROM REGIAO WHERE :L_CDREGIAO5 = 'T'"); }, none,
     {{QStringLiteral("L_CDREGIAO5"), Kind::String, QStringLiteral("T")}}, {}},
    {"RegionsAll", allNamesQuery, none, regionNames(QStringLiteral("T")), {QStringLiteral("L_CDREGIAO18"), QStringLiteral("L_CDCOMPRADOR8"), QStringLiteral("X_OUTRO")}},
    {"RegionsListNothingPicked", allNamesQuery, [](TfrmPedColPrecReg& w) { w.rbtListaRegi->setChecked(true); },
     regionNames(QString(QLatin1String(""))), {}},
    {"BuyersAll", sup003Query, none,
     {{QStringLiteral("L_CDCOMPRADOR"), Kind::String, QStringLiteral("T")},
      {QStringLiteral("L_CDCOMPRADOR3"), Kind::String, QStringLiteral("T")}}, {}},
    {"NoProductCodes", sup003Query, none,
     {{QStringLiteral("P_CDPRODINI"), Kind::Variant, QVariant()},
      {QStringLiteral("P_CDPRODFIN"), Kind::Variant, QVariant()},
      {QStringLiteral("P_TPRODUTO"), Kind::Variant, QStringLiteral("T")}}, {}},
    {"OnlyInitialCode", sup003Query, [](TfrmPedColPrecReg& w) { w.medCdProdutoIni->setText(QStringLiteral("01.01.001.0001")); },
     {{QStringLiteral("P_CDPRODINI"), Kind::Variant, QStringLiteral("01.01.001.0001")},
      {QStringLiteral("P_TPRODUTO"), Kind::Variant, QStringLiteral(" ")}}, {}},
    {"OnlyFinalCode", sup003Query, [](TfrmPedColPrecReg& w) { w.medCdProdutoFin->setText(QStringLiteral("02.01.001.0001")); },
     {{QStringLiteral("P_CDPRODFIN"), Kind::Variant, QStringLiteral("02.01.001.0001ZZZZZZZZZ")},
      {QStringLiteral("P_TPRODUTO"), Kind::Variant, QStringLiteral(" ")}}, {}},
    {"CodeOrderIgnoresTheSpin", sup003Query,
     [](TfrmPedColPrecReg& w) {
         w.speNivel->setMaxValue(4);
         // The 3 must leave no trace: the expected 14 and 9 are the same as for alphabetical order
         // at level 0.
         w.speNivel->setText_(QStringLiteral("3"));
         w.rbtCodigo->setChecked(true);
     },
     // The classification: the product's own node, the tree's deepest level (01.01.001).
     {{QStringLiteral("P_NIVEL"), Kind::Integer, 14}, {QStringLiteral("P_NIVELCLAS"), Kind::Integer, 9}}, {}},
    {"AlphabeticalAtZero", sup003Query,
     [](TfrmPedColPrecReg& w) {
         w.rbtAlfaNiv->setChecked(true);
         // Level 0 asks for the full depth. 14 is the length of a code like 01.01.001.0001, and 9
         // that of 01.01.001.
         w.speNivel->setText_(QStringLiteral("0"));
     },
     {{QStringLiteral("P_NIVEL"), Kind::Integer, 14}, {QStringLiteral("P_NIVELCLAS"), Kind::Integer, 9}}, {}},
    {"AlphabeticalEmptySpin", sup003Query,
     [](TfrmPedColPrecReg& w) {
         w.rbtAlfaNiv->setChecked(true);
         // An empty edit has to count as 0 and not fail as a number.
         w.speNivel->setText_(QString());
     },
     {{QStringLiteral("P_NIVEL"), Kind::Integer, 14}}, {}},
    {"AlphabeticalAtTwo", sup003Query,
     [](TfrmPedColPrecReg& w) {
         w.speNivel->setMaxValue(4);
         w.rbtAlfaNiv->setChecked(true);
         // Here the level does cut: both parameters become 5, the length of 01.01.
         w.speNivel->setText_(QStringLiteral("2"));
     },
     {{QStringLiteral("P_NIVEL"), Kind::Integer, 5}, {QStringLiteral("P_NIVELCLAS"), Kind::Integer, 5}}, {}},
    {"Branches", sup003Query, none,
     {{QStringLiteral("P_CDFILIAL"), Kind::Variant, QStringLiteral("0001")},
      {QStringLiteral("P_CDFILIPROC"), Kind::Variant, QStringLiteral("0002")}}, {}},
    {"Dates", sup003Query, none,
     {{QStringLiteral("P_DTINI"), Kind::DateTime, QDate(2024, 3, 1)},
      {QStringLiteral("P_DTFIN"), Kind::DateTime, QDate(2024, 3, 31)},
      {QStringLiteral("P_DTINICIAL"), Kind::String, QStringLiteral("01/03/2024")},
      {QStringLiteral("P_DTFINAL"), Kind::String, QStringLiteral("31/03/2024")}}, {}},
};

// The tests are then called Part/Callback.AssignsEachKnownNameInItsKind/Dates and so on, which
// lets a filter pick a single case.
INSTANTIATE_TEST_SUITE_P(Part, Callback, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept apart from the table because a Case's filter function receives only the window, not the
// dialogs.
class CallbackLists : public ReportFixture
{
};

TEST_F(CallbackLists, PickedListsPassUnchangedToEveryNumberedName)
{
    setDates();
    window->rbtListaRegi->setChecked(true);
    window->rbtListaComp->setChecked(true);
    // The answers are used up in click order, region first and buyer second, so swapping the
    // clicks below would swap the lists. The %2C is an encoded comma inside one entry; decoded too
    // early, it would split that entry in two.
    dialogs->pickListAnswers = {QStringLiteral(",01,9%2C9,"), QStringLiteral(",ANA,")};
    window->sbtRegiaoClick(nullptr);
    window->sbtCompradorClick(nullptr);
    // Without this stop an unwritten list would show only as a long run of mismatches in the loops
    // below.
    ASSERT_FALSE(window->listaRegi().isEmpty()) << "the region and buyer picker wrote no list";
    TParams params = TParams::parse(allNamesQuery());
    bool handled = false;
    window->rpddPadraoBeforeGetQueryParams(params, handled);
    for (int i = 0; i <= 17; ++i)
        EXPECT_EQ(params.ParamByName(i ? QStringLiteral("L_CDREGIAO%1").arg(i) : QStringLiteral("L_CDREGIAO")).AsString(),
                  QStringLiteral(",01,9%2C9,"));
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(params.ParamByName(i ? QStringLiteral("L_CDCOMPRADOR%1").arg(i) : QStringLiteral("L_CDCOMPRADOR")).AsString(),
                  QStringLiteral(",ANA,"));
    // No marker was planted here, so a name outside the range must still be as the parser made it.
    EXPECT_EQ(params.ParamByName(QStringLiteral("L_CDREGIAO18")).kind(), TParam::Kind::Unassigned);
    EXPECT_EQ(params.ParamByName(QStringLiteral("L_CDCOMPRADOR8")).kind(), TParam::Kind::Unassigned);
}

TEST_F(CallbackLists, TheShippedReportUsesEveryParameterFamily)
{
    const QStringList names = TParams::parseNames(sup003Query());
    // Tests presence only; further names in the query are allowed.
    for (const char* n : {"P_CDFILIAL", "L_CDREGIAO", "L_CDREGIAO1", "L_CDREGIAO2", "L_CDREGIAO3", "L_CDCOMPRADOR",
                          "L_CDCOMPRADOR1", "L_CDCOMPRADOR2", "L_CDCOMPRADOR3", "P_DTINI", "P_DTFIN", "P_DTINICIAL",
                          "P_DTFINAL", "P_CDPRODINI", "P_CDPRODFIN", "P_TPRODUTO", "P_NIVEL", "P_NIVELCLAS", "P_CDFILIPROC"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
    const Report::Definition d = Report::load(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    // Same names, same order, in Firebird's rows (the block's own variables are none) and in its count.
    EXPECT_EQ(TParams::parseNames(d.queryFor(QStringLiteral("interbase")), SqlDialect::Firebird), names);
    // Whole lists are compared, so a missing, extra or reordered name in the count query fails
    // too.
    EXPECT_EQ(TParams::parseNames(d.countQueryFor(QStringLiteral("interbase")), SqlDialect::Firebird), names);
}
} // namespace
