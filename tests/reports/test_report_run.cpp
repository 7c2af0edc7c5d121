// SUP003 end to end on SQLite: the window's filters, the parameter event, the query, the PDF read back.
#include "ReportFixture.h"
#include "Sup003Cases.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportPreview.h"
#include "ui/dialogs/Dispatch.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace {
using namespace Sup003Cases;

// One run per entry of kCases: the case's filters are applied to the window, the report is printed
// to PDF, and the text read back must hold the expected strings in order and none of the absent
// ones.
class Sup003Pdf : public ReportFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(Sup003Pdf, ListsRegionsSuppliersAndProductsInOrder)
{
    setDates();
    GetParam().filters(*window, *dialogs);
    const QString text = printToPdf();
    // Stops here on an error, because the absence checks below would also pass on the text of a
    // run that printed nothing. The message lists the texts of all dialogs, not just the errors.
    ASSERT_TRUE(dialogs->texts(QStringLiteral("error")).isEmpty()) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(inOrder(text, GetParam().inOrder));
    for (const QString& gone : GetParam().absent)
        EXPECT_FALSE(text.contains(gone)) << gone.toStdString();
}

// The case name becomes part of the test's name, so GoogleTest needs it unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Filters, Sup003Pdf, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Sup003 : public ReportFixture
{
protected:
    // The list strings as the region and buyer picker writes them, given to every list parameter after
    // the window has filled its own.
    void useLists(const QString& regions, const QString& buyers)
    {
        // The lambda holds copies of the previous handler and both lists, as it outlives this
        // call. Calling this twice in a test nests the handlers: the newest runs last, so its
        // lists win.
        const auto inner = window->rpddPadrao->BeforeGetQueryParams;
        window->rpddPadrao->BeforeGetQueryParams = [=](TParams& params, bool& handled) {
            inner(params, handled);
            for (int i = 0; i < params.Count(); ++i) {
                // Matched by prefix, so every parameter whose name only adds something after it
                // gets the same list.
                if (params[i].Name().startsWith(QStringLiteral("L_CDREGIAO")))
                    params[i].SetAsString(regions);
                else if (params[i].Name().startsWith(QStringLiteral("L_CDCOMPRADOR")))
                    params[i].SetAsString(buyers);
            }
        };
    }
};

TEST_F(Sup003, PickedListsSelectOnlyTheirCodesEvenWithTheDelimiterInside)
{
    setDates();
    // The comma separates codes, so one inside a code is written %2C: ",9%2C9," is the single code
    // "9,9". Split at that comma it would count as two regions, and the heading below expects 1.
    useLists(QStringLiteral(",9%2C9,"), QStringLiteral(",BETO,"));
    const QString text = printToPdf();
    EXPECT_TRUE(inOrder(text, {QStringLiteral("Regiões selecionadas: 1"), QStringLiteral("Compradores: 1"),
                               QStringLiteral("Região: 9,9"), QStringLiteral("Detergente neutro")}));
    EXPECT_FALSE(text.contains(kSul));

    // Wraps the handler set above; its values overwrite the first lists. ",01,02," holds two
    // codes, hence the count of 2.
    useLists(QStringLiteral(",01,02,"), QStringLiteral(",BETO,"));
    const QString two = printToPdf(QStringLiteral("duas.pdf"));
    EXPECT_TRUE(inOrder(two, {QStringLiteral("Regiões selecionadas: 2"), QStringLiteral("Região: 01"), kAlfa,
                              QStringLiteral("Suco de uva 1L"), QStringLiteral("Detergente neutro"), QStringLiteral("Região: 02"),
                              kSul, QStringLiteral("Suco de uva 1L")}));
    EXPECT_FALSE(two.contains(kZeta)); // Zeta offers only Ana's products
}

TEST_F(Sup003, NoRowsTellsTheUserAndWritesNothing)
{
    setDates();
    useLists(QStringLiteral(",9,"), QStringLiteral(",ANA,")); // "9" must not match the code "9,9"
    printToPdf(QStringLiteral("vazio.pdf"));
    EXPECT_EQ(dialogs->texts(QStringLiteral("info")), QStringList{QStringLiteral("Não há dados para gerar pedido de coleta.")});
    // The pattern's last star also finds a file with something appended after ".pdf", so a partly
    // written output under such a name would fail the test too.
    EXPECT_EQ(QDir(outDir()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList());
}

TEST_F(Sup003, ADatabaseErrorGivesOneMessageAndNoFile)
{
    setDates();
    QFile file(reportDir() + QStringLiteral("/SUP003.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    // Breaks the query in the report file itself, before the run loads it. If this text were no
    // longer in the XML the replacement would do nothing, and the check for one error would fail.
    xml.replace(QStringLiteral("FROM FORNECEDOR F\n"), QStringLiteral("FROM FORNECEDOR_INEXISTENTE F\n"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    file.close();
    printToPdf(QStringLiteral("erro.pdf"));
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    // The invented table name in the message shows that the failure is the one provoked here and
    // that its cause reaches the user.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("FORNECEDOR_INEXISTENTE"))) << errors[0].toStdString();
    EXPECT_EQ(QDir(outDir()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList());
}

TEST_F(Sup003, EveryRunRaisesTheParameterEvent)
{
    setDates();
    int raised = 0;
    const auto inner = window->rpddPadrao->BeforeGetQueryParams;
    // Captured by reference so that the local counter is updated; the handler may therefore be
    // called only while this test body runs. It still passes on to the window's handler, which
    // fills the parameters.
    window->rpddPadrao->BeforeGetQueryParams = [&](TParams& p, bool& h) {
        ++raised;
        inner(p, h);
    };
    printToPdf(QStringLiteral("a.pdf"));
    printToPdf(QStringLiteral("b.pdf"));
    Dispatch::guard([&] { ReportActions::preview(*window); });
    // Two prints and one preview: 3. A run that reused earlier parameters, or raised the event
    // twice, would change the total.
    EXPECT_EQ(raised, 3);
}

// Sul Bebidas gets enough products to run from page 1 onto page 2.
struct RepeatCase
{
    const char* name;
    // False strips the repeat-header attributes from the report's XML before the run.
    bool repeat;
};

class Sup003PageBreak : public Sup003, public ::testing::WithParamInterface<RepeatCase>
{
};

TEST_P(Sup003PageBreak, ASupplierRunningOntoTheNextPageShowsItsRegionAndSupplierThereWhenTheGroupsRepeatTheirHeaders)
{
    QStringList statements;
    for (int i = 1; i <= 30; ++i) {
        // Padded to two digits so that text order equals number order: T01 to T30, with "Suco
        // teste 30" last of the added products. The arg call fills every %1, so i = 7 gives code
        // T07 and 01.02.001.107.
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        statements << QStringLiteral("INSERT INTO PRODUTO VALUES ('T%1', '01.02.001.1%1', 'Suco teste %1', 'UN', 'BETO')").arg(n)
                   << QStringLiteral("INSERT INTO PRODFORN VALUES ('F003', 'T%1')").arg(n);
    }
    writeRows(statements);
    if (!GetParam().repeat) {
        QFile file(reportDir() + QStringLiteral("/SUP003.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(file.readAll());
        file.close();
        // Exactly the region and supplier groups carry the attribute. Were it spelled differently
        // in the XML, the removal would silently miss it and this case would run with repeating
        // headers.
        ASSERT_EQ(xml.count(QStringLiteral(" repeat-header=\"true\"")), 2);
        xml.remove(QStringLiteral(" repeat-header=\"true\""));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
        file.close();
    }
    setDates();
    const QString text = printToPdf();
    ASSERT_TRUE(dialogs->texts(QStringLiteral("error")).isEmpty()) << dialogs->texts().join(u'\n').toStdString();
    // Form feeds separate the pages in the extracted text; empty parts are dropped so that one
    // after the last page adds no page.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    // The checks below index pages 0 and 1, and expect the group to end on the page right after
    // the one it starts on.
    ASSERT_EQ(pages.size(), 2) << text.toStdString();
    // The group really breaks: Sul's products on both pages, its footer on the second.
    EXPECT_TRUE(inOrder(pages[0], {QStringLiteral("Região: 02"), kSul, QStringLiteral("Suco teste")}));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Suco teste 30")));
    // The footer counts the 30 products added here plus the 2 that Sul Bebidas already offers.
    EXPECT_TRUE(inOrder(pages[1], {QStringLiteral("Suco teste 30"), QStringLiteral("Itens solicitados: 32")}));
    if (GetParam().repeat) {
        EXPECT_TRUE(inOrder(pages[1], {QStringLiteral("PEDIDO DE COLETA DE PREÇOS POR REGIÃO"), QStringLiteral("Página 2"),
                                       QStringLiteral("Região: 02"), QStringLiteral("Sul"), QStringLiteral("Fornecedor: F003"),
                                       kSul, QStringLiteral("Prazo (dias)"), QStringLiteral("Suco teste")}));
        // Once only: the repeated header stands at the top of the page and not again before later
        // products.
        EXPECT_EQ(pages[1].count(QStringLiteral("Fornecedor: F003")), 1);
        EXPECT_EQ(pages[1].count(QStringLiteral("Região: 02")), 1);
    } else {
        // The group started on page 1, so on page 2 these texts could only come from a repeated
        // header.
        EXPECT_FALSE(pages[1].contains(QStringLiteral("Região: 02")));
        EXPECT_FALSE(pages[1].contains(kSul));
    }
    // Neither the title nor the outer regions' headers come back.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Prezado fornecedor")));
    // Region 01 ended on page 1; only groups still open at the break may repeat their headers.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Região: 01")));
    EXPECT_EQ(pages[0].count(QStringLiteral("Região: 02")), 1);
}

const RepeatCase kRepeatCases[] = {{"Repeated", true}, {"NotRepeated", false}};
INSTANTIATE_TEST_SUITE_P(Headers, Sup003PageBreak, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sup003, PreviewShowsThePagesAndExportsThemToPdf)
{
    setDates();
    Dispatch::guard([&] { ReportActions::preview(*window); });
    auto* preview = window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_GE(preview->pageCount(), 1);
    const QString path = QDir(outDir()).filePath(QStringLiteral("exportado.pdf"));
    // Queued before the export, which takes its file name from this answer instead of a real save
    // prompt.
    dialogs->saveFileAnswers.push_back(path);
    Dispatch::guard([&] { preview->exportPdf(); });
    EXPECT_TRUE(inOrder(pdfText(path), {QStringLiteral("Região: 01"), kAlfa, kZeta, QStringLiteral("Região: 02"), kSul}));
    preview->close();
}
} // namespace
