// SUP003 end to end on SQLite: the window's filters, the parameter event, the query, the PDF read back.
#include "ReportFixture.h"
#include "Sup003Cases.h"
#include "reports/ReportActions.h"
#include "reports/ReportPreview.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace {
using namespace Sup003Cases;

class Sup003Pdf : public ReportFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(Sup003Pdf, ListsRegionsSuppliersAndProductsInOrder)
{
    setDates();
    GetParam().filters(*window, *dialogs);
    const QString text = printToPdf();
    ASSERT_TRUE(dialogs->texts(QStringLiteral("error")).isEmpty()) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(inOrder(text, GetParam().inOrder));
    for (const QString& gone : GetParam().absent)
        EXPECT_FALSE(text.contains(gone)) << gone.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Filters, Sup003Pdf, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Sup003 : public ReportFixture
{
protected:
    // The list strings as the region and buyer picker writes them, given to every list parameter after
    // the window has filled its own.
    void useLists(const QString& regions, const QString& buyers)
    {
        const auto inner = window->rpddPadrao->BeforeGetQueryParams;
        window->rpddPadrao->BeforeGetQueryParams = [=](TParams& params, bool& handled) {
            inner(params, handled);
            for (int i = 0; i < params.Count(); ++i) {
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
    useLists(QStringLiteral(",9%2C9,"), QStringLiteral(",BETO,"));
    const QString text = printToPdf();
    EXPECT_TRUE(inOrder(text, {QStringLiteral("Regiões selecionadas: 1"), QStringLiteral("Compradores: 1"),
                               QStringLiteral("Região: 9,9"), QStringLiteral("Detergente neutro")}));
    EXPECT_FALSE(text.contains(kSul));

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
    EXPECT_EQ(QDir(outDir()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList());
}

TEST_F(Sup003, ADatabaseErrorGivesOneMessageAndNoFile)
{
    setDates();
    QFile file(reportDir() + QStringLiteral("/SUP003.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    xml.replace(QStringLiteral("FROM FORNECEDOR F\n"), QStringLiteral("FROM FORNECEDOR_INEXISTENTE F\n"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    file.close();
    printToPdf(QStringLiteral("erro.pdf"));
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("FORNECEDOR_INEXISTENTE"))) << errors[0].toStdString();
    EXPECT_EQ(QDir(outDir()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList());
}

TEST_F(Sup003, EveryRunRaisesTheParameterEvent)
{
    setDates();
    int raised = 0;
    const auto inner = window->rpddPadrao->BeforeGetQueryParams;
    window->rpddPadrao->BeforeGetQueryParams = [&](TParams& p, bool& h) {
        ++raised;
        inner(p, h);
    };
    printToPdf(QStringLiteral("a.pdf"));
    printToPdf(QStringLiteral("b.pdf"));
    Dispatch::guard([&] { ReportActions::preview(*window); });
    EXPECT_EQ(raised, 3);
}

TEST_F(Sup003, PreviewShowsThePagesAndExportsThemToPdf)
{
    setDates();
    Dispatch::guard([&] { ReportActions::preview(*window); });
    auto* preview = window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_GE(preview->pageCount(), 1);
    const QString path = QDir(outDir()).filePath(QStringLiteral("exportado.pdf"));
    dialogs->saveFileAnswers.push_back(path);
    Dispatch::guard([&] { preview->exportPdf(); });
    EXPECT_TRUE(inOrder(pdfText(path), {QStringLiteral("Região: 01"), kAlfa, kZeta, QStringLiteral("Região: 02"), kSul}));
    preview->close();
}
} // namespace
