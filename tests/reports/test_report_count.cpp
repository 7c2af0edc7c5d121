// The count in the filter window: as the filters change, the corner right of the buyer group shows how
// many product rows and suppliers the report will print, counted in the background on the window's own
// copy of the connection; the very rows the printed PDF holds, on every database.
#include "DemoData.h"
#include "ReportFixture.h"
#include "Sup003Cases.h"
#include "ui/reports/ReportActions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <tuple>

namespace {
using TestDatabases::Backend;

// Waits for the count line to be final (at most a minute: a count that never ends fails the test).
QString settled(TfrmPedColPrecReg& w, QStringList* seen = nullptr)
{
    const bool done = QTest::qWaitFor(
        [&] {
            if (seen && (seen->isEmpty() || seen->last() != w.lblContagem->text()))
                *seen << w.lblContagem->text();
            return !w.countPending();
        },
        60000);
    EXPECT_TRUE(done) << "the count never ended";
    return w.lblContagem->text();
}

struct Counted
{
    qint64 rows = -1, suppliers = -1;
};

Counted parse(const QString& line)
{
    static const QRegularExpression re(QStringLiteral("^([\\d.]+) (?:item|itens) de ([\\d.]+) fornecedor"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).remove(u'.').toLongLong(), m.captured(2).remove(u'.').toLongLong()};
}

// The product rows of the PDF (a detail line starts with the product's code) and its suppliers.
Counted inPdf(const QString& text)
{
    static const QRegularExpression detail(QStringLiteral("^\\s*\\d{2}\\.\\d{2}\\.\\d{3}\\.\\d{4}\\s"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression supplier(QStringLiteral("Fornecedor: (\\S+)"));
    Counted c{0, 0};
    for (auto it = detail.globalMatch(text); it.hasNext(); it.next())
        ++c.rows;
    QSet<QString> codes;
    for (auto it = supplier.globalMatch(text); it.hasNext();)
        codes << it.next().captured(1);
    c.suppliers = codes.size();
    return c;
}

struct FilterState
{
    const char* name;
    std::function<void(TfrmPedColPrecReg&, RecordingDialogs&)> filters;
};

void PrintTo(const FilterState& s, std::ostream* os)
{
    *os << s.name;
}

// The standard definition in the window's report folder with a text of every query replaced (the default
// one, Firebird's rows and Firebird's count; each must be found): a definition the user edited, counted as
// the window counts it.
void editQuery(const QString& from, const QString& to)
{
    QFile file(QDir(ReportActions::directory()).filePath(QStringLiteral("SUP003.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    ASSERT_EQ(xml.count(from), 3) << from.toStdString();
    xml.replace(from, to);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
}

const FilterState kStates[] = {
    {"AllRegions", Sup003Cases::kCases[0].filters},
    {"PickedRegions", Sup003Cases::kCases[3].filters},
    {"PickedBuyers",
     [](TfrmPedColPrecReg& w, RecordingDialogs& dialogs) {
         w.rbtListaComp->setChecked(true);
         dialogs.pickListAnswers.push_back(ListFormat::encode({QStringLiteral("BETO")}));
         w.sbtComprador->Click();
     }},
    {"ProductRange", Sup003Cases::kCases[1].filters},
    {"DateRange",
     [](TfrmPedColPrecReg& w, RecordingDialogs&) {
         w.depDataIni->SetDate(DateTime::EncodeDate(2024, 4, 8));
         w.depDataFin->SetDate(DateTime::EncodeDate(2024, 6, 30));
     }},
    {"OrderingByLevel", Sup003Cases::kCases[2].filters},
    // A LEFT JOIN nothing names but not on a key: each product row repeated once per supplier of it.
    {"LeftJoinNotOnAKey",
     [](TfrmPedColPrecReg&, RecordingDialogs&) {
         editQuery(QStringLiteral("  JOIN PRODUTO P ON P.CDPRODUTO = PF.CDPRODUTO\n"),
                   QStringLiteral("  JOIN PRODUTO P ON P.CDPRODUTO = PF.CDPRODUTO\n"
                                  "  LEFT JOIN PRODFORN PO ON PO.CDPRODUTO = P.CDPRODUTO\n"));
     }},
    // The counted region from a LEFT JOIN on REGIAO's key, one the count leaves out when nothing names it.
    {"GroupColumnInAJoinOnAKey",
     [](TfrmPedColPrecReg&, RecordingDialogs&) {
         editQuery(QStringLiteral("  JOIN REGIAO R ON R.CDREGIAO = F.CDREGIAO\n"),
                   QStringLiteral("  LEFT JOIN REGIAO R ON R.CDREGIAO = F.CDREGIAO AND R.NMREGIAO IS NOT NULL\n"));
     }},
};

class WindowCount : public ReportFixture, public ::testing::WithParamInterface<std::tuple<FilterState, Backend>>
{
protected:
    Backend backend() const override { return std::get<1>(GetParam()); }
};

TEST_P(WindowCount, CountsTheProductRowsAndSuppliersThePdfPrints)
{
    setDates();
    std::get<0>(GetParam()).filters(*window, *dialogs);
    const QString line = settled(*window);
    const Counted shown = parse(line);
    ASSERT_GT(shown.rows, 0) << line.toStdString();

    const QString pdf = printToPdf();
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    const Counted printed = inPdf(pdf);
    EXPECT_EQ(shown.rows, printed.rows) << pdf.toStdString();
    EXPECT_EQ(shown.suppliers, printed.suppliers);
    EXPECT_TRUE(pdf.contains(QStringLiteral("Total de itens solicitados: %1").arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(shown.rows))));
    // The estimate from the bands' heights, against the pages printed (pdftotext ends each with a form feed).
    const qsizetype pages = pdf.count(u'\f');
    EXPECT_TRUE(line.endsWith(QStringLiteral("cerca de %1 %2").arg(pages).arg(pages == 1 ? QStringLiteral("página")
                                                                                       : QStringLiteral("páginas"))))
        << line.toStdString() << " / " << pages;
}

INSTANTIATE_TEST_SUITE_P(Filters, WindowCount,
                         ::testing::Combine(::testing::ValuesIn(kStates), ::testing::ValuesIn(TestDatabases::all())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    TestDatabases::name(std::get<1>(info.param)).toStdString();
                         });

class WindowCountOnSQLite : public ReportFixture
{
};

// A change while the count of the state before runs: that count is dropped and only the last state's
// line is ever shown after it.
TEST_F(WindowCountOnSQLite, OnlyTheLastStatesCountShows)
{
    setDates();
    const QString all = settled(*window);
    window->rbtListaRegi->setChecked(true);
    dialogs->pickListAnswers.push_back(ListFormat::encode({QStringLiteral("02")}));
    window->sbtRegiao->Click();
    const QString south = settled(*window);
    ASSERT_NE(all, south);
    ASSERT_GT(parse(south).rows, 0) << south.toStdString();

    // Back to every region, and to the South again as soon as the count of every region started.
    window->rbtTodosRegi->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblContagem->text() == QStringLiteral("Calculando…"); }, 60000));
    window->rbtListaRegi->setChecked(true);
    dialogs->pickListAnswers.push_back(ListFormat::encode({QStringLiteral("02")}));
    window->sbtRegiao->Click();
    QStringList seen;
    EXPECT_EQ(settled(*window, &seen), south);
    EXPECT_FALSE(seen.contains(all)) << seen.join(u'|').toStdString();
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")) + dialogs->texts(QStringLiteral("info")), QStringList{});
}

// Typing never waits for a count: the line says "Calculando…" only once the filters settled, and the
// window answers while the count runs.
TEST_F(WindowCountOnSQLite, TheCountWaitsForTheFiltersToSettle)
{
    setDates();
    settled(*window);
    window->medCdProdutoIni->setFocus();
    window->medCdProdutoIni->setText(QStringLiteral("01.01.001.0001"));
    EXPECT_TRUE(window->countPending());
    EXPECT_NE(window->lblContagem->text(), QStringLiteral("Calculando…"));
    window->medCdProdutoFin->setText(QStringLiteral("01.01.002.0001"));
    const Counted c = parse(settled(*window));
    // Arroz tipo 1 (Zeta, Alfa; not the inactive supplier), Arroz integral (Zeta), Feijão (Zeta, Sul).
    EXPECT_EQ(c.rows, 5);
    EXPECT_EQ(c.suppliers, 3);
    EXPECT_EQ(QApplication::focusWidget(), window->medCdProdutoIni);
}

struct InvalidState
{
    const char* name;
    std::function<void(TfrmPedColPrecReg&)> filters;
};

void PrintTo(const InvalidState& s, std::ostream* os)
{
    *os << s.name;
}

const InvalidState kInvalid[] = {
    {"NoDates", [](TfrmPedColPrecReg& w) { w.depDataIni->setText(QString()); }},
    {"FinalBeforeInitial", [](TfrmPedColPrecReg& w) { w.depDataFin->SetDate(DateTime::EncodeDate(2024, 2, 1)); }},
    {"UnknownProduct", [](TfrmPedColPrecReg& w) { w.medCdProdutoIni->setText(QStringLiteral("09.09.009.0009")); }},
    {"HalfARange", [](TfrmPedColPrecReg& w) { w.medCdProdutoFin->setText(QStringLiteral("01.01.001.0001")); }},
    {"InitialAfterFinal",
     [](TfrmPedColPrecReg& w) {
         w.medCdProdutoIni->setText(QStringLiteral("02.01.001.0001"));
         w.medCdProdutoFin->setText(QStringLiteral("01.01.001.0001"));
     }},
    {"RegionListNotPicked", [](TfrmPedColPrecReg& w) { w.rbtListaRegi->setChecked(true); }},
    {"BuyerListNotPicked", [](TfrmPedColPrecReg& w) { w.rbtListaComp->setChecked(true); }},
};

class InvalidFilters : public ReportFixture, public ::testing::WithParamInterface<InvalidState>
{
};

TEST_P(InvalidFilters, ShowNoCountAndNoDialog)
{
    setDates();
    ASSERT_GT(parse(settled(*window)).rows, 0);
    window->cbbReportNames->setFocus();
    GetParam().filters(*window);
    const QString names = window->edtNmProdutoIni->text() + u'|' + window->edtNmProdutoFin->text();
    EXPECT_EQ(settled(*window), QStringLiteral("—"));
    EXPECT_EQ(dialogs->shown.size(), 0u) << dialogs->texts().join(u'|').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), window->cbbReportNames);
    EXPECT_EQ(window->edtNmProdutoIni->text() + u'|' + window->edtNmProdutoFin->text(), names);
}

INSTANTIATE_TEST_SUITE_P(Window, InvalidFilters, ::testing::ValuesIn(kInvalid),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy saved through the window's "Salvar como" whose query keeps one region, then chosen in
// "Relatório": the corner counts what that copy prints, and counts again when the choice goes back.
TEST_F(WindowCountOnSQLite, CountsTheReportChosenInTheList)
{
    setDates();
    const QString standard = settled(*window);
    ASSERT_GT(parse(standard).rows, 0) << standard.toStdString();

    dialogs->textAnswers.push_back(QStringLiteral("Só o Sul"));
    window->sbtSalvarComo->click();
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    ASSERT_EQ(window->chosenTitle(), QStringLiteral("Só o Sul"));
    const QString copy = window->cbbReportNames->currentData().toString();
    // The copy's query edited as the designer's SQL would be: one region only.
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    ASSERT_EQ(xml.count(QStringLiteral("WHERE F.IDATIVO = 'S'")), 3); // every text: the default, Firebird's two
    xml.replace(QStringLiteral("WHERE F.IDATIVO = 'S'"),
                QStringLiteral("WHERE F.IDATIVO = 'S' AND F.CDREGIAO = '02'"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    file.close();

    // Back to the standard one and to the copy again, by keyboard in the list.
    window->cbbReportNames->setFocus();
    QTest::keyClick(window->cbbReportNames, Qt::Key_Home);
    ASSERT_EQ(window->chosenTitle(), QStringLiteral("Pedido de Coleta por Região"));
    EXPECT_EQ(settled(*window), standard);
    QTest::keyClick(window->cbbReportNames, Qt::Key_End);
    ASSERT_EQ(window->chosenTitle(), QStringLiteral("Só o Sul"));
    const QString line = settled(*window);
    const Counted shown = parse(line);
    ASSERT_GT(shown.rows, 0) << line.toStdString();
    EXPECT_LT(shown.rows, parse(standard).rows) << line.toStdString();

    const QString pdf = printToPdf();
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    EXPECT_TRUE(pdf.contains(QStringLiteral("Total de itens solicitados: %1").arg(shown.rows)))
        << line.toStdString();
    EXPECT_EQ(inPdf(pdf).suppliers, shown.suppliers);
    EXPECT_FALSE(pdf.contains(QStringLiteral("Região: 01")));
}

// PostgreSQL, a role allowed two connections: the host's and one more. Idle windows hold none of their
// own; each count asks for its connections when it starts and gives them back when it ends, and counts on
// fewer parts (here one) when the server refuses more; a print gets its own and gives it back.
class CountConnections : public ReportFixture
{
protected:
    TestDatabases::Backend backend() const override { return TestDatabases::Backend::PostgreSQL; }
    void TearDown() override
    {
        for (auto& w : others)
            w.reset();
        ReportFixture::TearDown();
        if (!m_role.isEmpty())
            TestDatabases::write(m_database, {QStringLiteral("DROP OWNED BY %1").arg(m_role),
                                              QStringLiteral("DROP ROLE %1").arg(m_role)});
    }
    // Reopens the host's connection as a role of its own, with that connection limit.
    void limitTo(int connections)
    {
        QFile file(m_database.reader.passwordFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString password =
            QString::fromUtf8(file.readAll()).trimmed().replace(u'\'', QStringLiteral("''"));
        m_role = QStringLiteral("sup_limite_%1").arg(QCoreApplication::applicationPid());
        TestDatabases::write(
            m_database, {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' CONNECTION LIMIT %3")
                             .arg(m_role, password)
                             .arg(connections),
                         QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(m_role)});
        window.reset();
        DBGeral::close();
        DBGeral::ConnectionSettings limited = m_database.reader;
        limited.user = m_role;
        DBGeral::open(limited);
        window = openWindow();
    }
    std::unique_ptr<TfrmPedColPrecReg> openWindow()
    {
        auto w = std::make_unique<TfrmPedColPrecReg>();
        w->FormCreate(w.get());
        w->show();
        w->FormActivate(w.get());
        w->depDataIni->SetDate(DateTime::EncodeDate(2024, 3, 1));
        w->depDataFin->SetDate(DateTime::EncodeDate(2024, 3, 31));
        return w;
    }
    // The role's connections as the server lists them, once they are down to at most `most` (a closed
    // connection leaves the list a moment after it closed), or what they are after a while.
    int connections(int most)
    {
        int n = -1;
        (void)QTest::qWaitFor(
            [&] {
                n = TestDatabases::scalar(m_database,
                                          QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                         "usename = '%1'")
                                              .arg(m_role))
                        .toInt();
                return n <= most;
            },
            10000);
        return n;
    }
    QString m_role;
    std::vector<std::unique_ptr<TfrmPedColPrecReg>> others;
};

TEST_F(CountConnections, IdleWindowsHoldNoneAndACountFallsBackToFewerParts)
{
    limitTo(2);
    for (int i = 0; i < 3; ++i)
        others.push_back(openWindow());
    // Every window counts, each on the one connection the server still gives.
    const QString line = settled(*window);
    const Counted shown = parse(line);
    ASSERT_GT(shown.rows, 0) << line.toStdString();
    for (auto& w : others)
        EXPECT_EQ(settled(*w).toStdString(), line.toStdString());
    EXPECT_EQ(connections(1), 1); // the host's

    // A change in one window while the others stay idle: counted again, then given back.
    window->rbtListaRegi->setChecked(true);
    dialogs->pickListAnswers.push_back(ListFormat::encode({QStringLiteral("01")}));
    window->sbtRegiao->Click();
    const Counted south = parse(settled(*window));
    EXPECT_GT(south.rows, 0);
    EXPECT_LT(south.rows, shown.rows);
    EXPECT_EQ(connections(1), 1);

    // A print asks for its connection (its count alongside is refused: it goes without a total).
    const QString pdf = printToPdf();
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    EXPECT_TRUE(pdf.contains(QStringLiteral("Total de itens solicitados: %1").arg(south.rows)));
    EXPECT_EQ(connections(1), 1);
}

// The corner's words: the report's own ("itens"), singular and plural right.
TEST_F(WindowCountOnSQLite, SaysItemsInTheReportsWords)
{
    setDates();
    window->medCdProdutoIni->setText(QStringLiteral("01.01.001.0002"));
    window->medCdProdutoFin->setText(QStringLiteral("01.01.001.0002"));
    EXPECT_EQ(settled(*window), QStringLiteral("1 item de 1 fornecedor · todos com e-mail · cerca de 1 página"));
    window->medCdProdutoFin->setText(QStringLiteral("01.01.002.0001"));
    EXPECT_EQ(settled(*window), QStringLiteral("3 itens de 2 fornecedores · 1 com e-mail, 1 sem · cerca de 1 página"));
}

// Who would get the request by e-mail: the delivery group's suppliers with an address and those without
// one (Sul Bebidas has none), as a send would find them.
TEST_F(WindowCountOnSQLite, SaysHowManySuppliersHaveNoAddress)
{
    setDates();
    window->rbtListaRegi->setChecked(true);
    dialogs->pickListAnswers.push_back(ListFormat::encode({QStringLiteral("02")}));
    window->sbtRegiao->Click();
    EXPECT_EQ(settled(*window), QStringLiteral("2 itens de 1 fornecedor · 0 com e-mail, 1 sem · cerca de 1 página"));
    window->rbtTodosRegi->setChecked(true);
    // Zeta and Alfa have an address; Sul Bebidas and Vírgula Limpeza none.
    EXPECT_EQ(settled(*window), QStringLiteral("9 itens de 4 fornecedores · 2 com e-mail, 2 sem · cerca de 2 páginas"));
}

// A delivery group naming a field its query does not return (a file edited by hand): the items and pages
// are counted as the print prints them, without the recipients' part.
TEST_F(WindowCountOnSQLite, ADeliveryFieldTheQueryLacksLeavesTheItemsAndPagesCounted)
{
    const QString path = reportDir() + QStringLiteral("/SUP003.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    ASSERT_EQ(xml.count(QStringLiteral("email-field=\"DSEMAIL\"")), 1);
    xml.replace(QStringLiteral("email-field=\"DSEMAIL\""), QStringLiteral("email-field=\"DSEMAILCOMPRAS\""));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    file.close();
    writeRows({}); // the window made anew, over the edited file
    setDates();
    EXPECT_EQ(settled(*window), QStringLiteral("9 itens de 4 fornecedores · cerca de 2 páginas"));
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
}

class WindowCountOnFirebird : public ReportFixture
{
protected:
    TestDatabases::Backend backend() const override { return TestDatabases::Backend::Firebird; }
};

// Firebird counts the offers per supplier before the join: a condition of the count's text on the offers
// goes inside that count, and a call there that writes a session's context is refused all the same, named.
TEST_F(WindowCountOnFirebird, ACallInTheCountedOffersIsRefusedNamingIt)
{
    setDates();
    ASSERT_EQ(parse(settled(*window)).rows, 9);
    QFile file(QDir(ReportActions::directory()).filePath(QStringLiteral("SUP003.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    const QString where = QStringLiteral("WHERE F.IDATIVO = 'S'\n  AND (CAST(:L_CDREGIAO AS BLOB");
    ASSERT_EQ(xml.count(where), 1); // the count's text only
    xml.replace(where, QStringLiteral("WHERE F.IDATIVO = 'S'\n  AND (PF.CDPRODUTO || RDB$SET_CONTEXT('USER_SESSION', "
                                      "'SUP', '1')) IS NOT NULL\n  AND (CAST(:L_CDREGIAO AS BLOB"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    file.close();

    window->rbtListaRegi->setChecked(true);
    dialogs->pickListAnswers.push_back(ListFormat::encode({QStringLiteral("02")}));
    window->sbtRegiao->Click();
    const QString line = settled(*window), whole = window->lblContagem->accessibleDescription();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Não foi possível contar: "))) << line.toStdString();
    EXPECT_TRUE(whole.contains(QStringLiteral("a consulta chama RDB$SET_CONTEXT"))) << whole.toStdString();
    EXPECT_TRUE(whole.contains(QStringLiteral("Uma consulta só pode ler."))) << whole.toStdString();
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
}

// The demo database (3 000 products) and the filters a buyer uses: the estimate within 5 % of the pages
// the printed PDF has.
struct DemoState
{
    FilterState state;
    int products;
};

void PrintTo(const DemoState& s, std::ostream* os)
{
    *os << s.state.name << " (" << s.products << " produtos)";
}

class DemoEstimate : public ReportFixture, public ::testing::WithParamInterface<DemoState>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        DBGeral::ConnectionSettings settings;
        settings.driver = QStringLiteral("sqlite");
        settings.database = m_dir.filePath(QStringLiteral("sup.db"));
        DemoOptions options;
        options.products = GetParam().products;
        DemoData::create(settings, options);
        ReportFixture::SetUp();
    }
};

int pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST_P(DemoEstimate, IsWithinFivePercentOfThePagesPrinted)
{
    setDates();
    GetParam().state.filters(*window, *dialogs);
    const QString line = settled(*window);
    static const QRegularExpression about(QStringLiteral("cerca de ([\\d.]+) páginas?$"));
    const QRegularExpressionMatch m = about.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const double estimate = m.captured(1).remove(u'.').toDouble();

    printToPdf();
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    const int pages = pdfPages(QDir(outDir()).filePath(QStringLiteral("saida.pdf")));
    ASSERT_GT(pages, 0);
    EXPECT_LE(std::abs(estimate - pages), 0.05 * pages) << line.toStdString() << " / " << pages << " páginas";
}

const FilterState kDemoStates[] = {
    {"AllRegions", [](TfrmPedColPrecReg&, RecordingDialogs&) {}},
    {"OneRegion",
     [](TfrmPedColPrecReg& w, RecordingDialogs& dialogs) {
         w.rbtListaRegi->setChecked(true);
         dialogs.pickListAnswers.push_back(ListFormat::encode({QStringLiteral("SUL")}));
         w.sbtRegiao->Click();
     }},
    {"OneBuyer",
     [](TfrmPedColPrecReg& w, RecordingDialogs& dialogs) {
         TADOIBQuery q;
         q.SQL = QStringList{QStringLiteral("SELECT MIN(CDOPERADOR) FROM COMPRADOR")};
         q.Open();
         const QString buyer = q.currentRecord().value(0).toString();
         w.rbtListaComp->setChecked(true);
         dialogs.pickListAnswers.push_back(ListFormat::encode({buyer}));
         w.sbtComprador->Click();
     }},
    {"DateRange",
     [](TfrmPedColPrecReg& w, RecordingDialogs&) {
         w.depDataIni->SetDate(DateTime::EncodeDate(2024, 4, 8));
         w.depDataFin->SetDate(DateTime::EncodeDate(2024, 6, 30));
     }},
    {"ProductRange",
     [](TfrmPedColPrecReg& w, RecordingDialogs&) {
         TADOIBQuery q;
         q.SQL = QStringList{
             QStringLiteral("SELECT MIN(CDARVPROD), MAX(CDARVPROD) FROM PRODUTO WHERE CDARVPROD < '02'")};
         q.Open();
         w.medCdProdutoIni->setText(q.currentRecord().value(0).toString());
         w.medCdProdutoFin->setText(q.currentRecord().value(1).toString());
     }},
    {"OrderingByLevel",
     [](TfrmPedColPrecReg& w, RecordingDialogs&) {
         w.rbtAlfaNiv->setChecked(true);
         w.speNivel->setValue(2);
     }},
};

// 3 000 products give about 3 700 rows, laid out whole; 20 000 about 25 000, laid out from a sample.
std::vector<DemoState> demoStates()
{
    std::vector<DemoState> states;
    for (const FilterState& s : kDemoStates)
        states.push_back({s, 3000});
    for (const FilterState& s : {kDemoStates[0], kDemoStates[5]})
        states.push_back({s, 20000});
    return states;
}

INSTANTIATE_TEST_SUITE_P(Filters, DemoEstimate, ::testing::ValuesIn(demoStates()), [](const auto& info) {
    return std::string(info.param.state.name) + "_" + std::to_string(info.param.products);
});

} // namespace
