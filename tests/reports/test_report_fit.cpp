// SUP003 as the supplier reads it: no code or name cut, long names wrapped, the classification
// filled, the grand total never alone on a page, no double spaces; read back from the PDF.
#include "ReportFixture.h"
#include "Sup003Cases.h"
#include "data/DBGeral.h"
#include "reports/PdfFileSink.h"
#include "reports/ReportEngine.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {
using namespace Sup003Cases;
using TestDatabases::Backend;

// The PDF's text in the order it was drawn (pdftotext -raw): a wrapped field's lines follow each other.
QString rawText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falhou>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The widest codes the schema allows (VARCHAR(3) and VARCHAR(8), the widest letter), a supplier name,
// an e-mail and a product name of nearly their columns' lengths, and enough products to fill pages.
const QString kWideRegion = QStringLiteral("WWW"), kWideSupplier = QStringLiteral("WWWWWWWW");
const QString kLongSupplier = QStringLiteral("Distribuidora Nacional de Alimentos e Bebidas do Triângulo");
const QString kLongEmail = QStringLiteral("compras.distribuidora.nacional@alimentosebebidas.com.br");
const QString kLongProduct = QStringLiteral("Molho de tomate tradicional com manjericão fresco");

QStringList wideRows(int products)
{
    QStringList s{QStringLiteral("INSERT INTO REGIAO VALUES ('%1', 'Região de Códigos Largos')").arg(kWideRegion),
                  QStringLiteral("INSERT INTO FORNECEDOR VALUES ('%1', '%2', '%3', 'J', '99.999.999/9999-99', "
                                 "'(99) 99999-9999', '%4', 'S')")
                      .arg(kWideSupplier, kLongSupplier, kWideRegion, kLongEmail),
                  QStringLiteral("INSERT INTO PRODUTO VALUES ('L1', '01.01.001.0900', '%1', 'PCT', 'ANA')").arg(kLongProduct),
                  QStringLiteral("INSERT INTO PRODFORN VALUES ('%1', 'L1')").arg(kWideSupplier)};
    for (int i = 1; i <= products; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        s << QStringLiteral("INSERT INTO PRODUTO VALUES ('W%1', '01.02.001.2%1', 'Suco largo %1', 'UN', 'BETO')").arg(n)
          << QStringLiteral("INSERT INTO PRODFORN VALUES ('%1', 'W%2')").arg(kWideSupplier, n);
    }
    return s;
}

class Sup003Fit : public ReportFixture
{
protected:
    QString print(const QString& name, QString* raw = nullptr)
    {
        setDates();
        const QString text = printToPdf(name);
        EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
        if (raw)
            *raw = rawText(QDir(outDir()).filePath(name));
        return text;
    }
};

TEST_F(Sup003Fit, TheWidestCodesAndLongNamesPrintWholeOnEveryPageTheirGroupRunsOver)
{
    writeRows(wideRows(70));
    QString raw;
    const QString text = print(QStringLiteral("largo.pdf"), &raw);
    EXPECT_FALSE(text.contains(u'…')) << text.toStdString();
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    int wide = 0;
    for (const QString& page : pages) {
        if (!page.contains(QStringLiteral("Suco largo")))
            continue;
        ++wide;
        EXPECT_TRUE(inOrder(page, {QStringLiteral("Região: ") + kWideRegion, QStringLiteral("Região de Códigos Largos"),
                                   QStringLiteral("Fornecedor: ") + kWideSupplier}))
            << page.toStdString();
    }
    EXPECT_GE(wide, 2); // the group really runs over a page break
    // Wrapped over lines, the names still read whole in the order they were drawn.
    const QString flat = raw.simplified();
    for (const QString& whole : {kLongSupplier, kLongEmail, kLongProduct})
        EXPECT_TRUE(flat.contains(whole) || raw.remove(u'\n').contains(whole)) << whole.toStdString();
    // The long product name takes two lines in its column: its row grows, the next row comes after.
    const qsizetype at = text.indexOf(QStringLiteral("01.01.001.0900"));
    ASSERT_GE(at, 0);
    const QStringList after = text.mid(at).split(u'\n');
    ASSERT_GE(after.size(), 2);
    EXPECT_TRUE(after[0].contains(QStringLiteral("Molho de tomate"))) << after[0].toStdString();
    EXPECT_FALSE(after[0].contains(QStringLiteral("fresco"))) << after[0].toStdString();
    EXPECT_TRUE(after[1].contains(QStringLiteral("fresco"))) << after[1].toStdString();
}

// Keeping the total with the footers: for the last supplier's rows counts around a page's end, the
// page of the total also holds the region's and the supplier's footers and a product row.
struct KeepCase
{
    const char* name;
    bool kept;
};

class Sup003Summary : public Sup003Fit, public ::testing::WithParamInterface<KeepCase>
{
};

TEST_P(Sup003Summary, TheGrandTotalStaysWithTheLastGroupFooter)
{
    if (!GetParam().kept) {
        QFile file(reportDir() + QStringLiteral("/SUP003.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(file.readAll());
        file.close();
        ASSERT_EQ(xml.count(QStringLiteral(" keep-with-previous=\"true\"")), 3);
        xml.remove(QStringLiteral(" keep-with-previous=\"true\""));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
        file.close();
    }
    int alone = 0, broken = 0;
    int added = 0;
    // Eight counts in a row around the end of the second page: the last supplier ends 6 mm lower each
    // time, past the summary band's height.
    for (int rows = 30; rows < 38; ++rows) {
        QStringList s;
        for (; added < rows; ++added) {
            const QString n = QStringLiteral("%1").arg(added, 3, 10, QLatin1Char('0'));
            s << QStringLiteral("INSERT INTO PRODUTO VALUES ('K%1', '02.01.001.3%1', 'Limpador %1', 'UN', 'BETO')").arg(n)
              << QStringLiteral("INSERT INTO PRODFORN VALUES ('F005', 'K%1')").arg(n);
        }
        writeRows(s);
        const QString text = print(QStringLiteral("total-%1.pdf").arg(rows));
        const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        ASSERT_GE(pages.size(), 2) << rows;
        const QString& last = pages.back();
        ASSERT_TRUE(last.contains(QStringLiteral("Total de itens solicitados: %1").arg(9 + rows))) << last.toStdString();
        if (!last.contains(QStringLiteral("Itens solicitados na região: %1").arg(1 + rows)))
            ++alone;
        if (!last.contains(QStringLiteral("Itens solicitados: %1").arg(1 + rows)) || !last.contains(QStringLiteral("Limpador")))
            ++broken;
        EXPECT_TRUE(last.contains(QStringLiteral("Página %1 de %1").arg(pages.size()))) << last.toStdString();
    }
    if (GetParam().kept) {
        EXPECT_EQ(alone, 0);
        EXPECT_EQ(broken, 0);
    } else {
        EXPECT_GT(alone, 0); // the rows counts do reach the case the rule is for
    }
}

const KeepCase kKeepCases[] = {{"Kept", true}, {"NotKept", false}};
INSTANTIATE_TEST_SUITE_P(Summary, Sup003Summary, ::testing::ValuesIn(kKeepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The classification column on every database: the product's own tree node when ordered by code,
// else the node at the chosen level.
struct Ordering
{
    const char* name;
    int level; // 0: by code
    QStringList rows; // "code|name|classification" of Alfa's products, in the order printed
};

const Ordering kOrderings[] = {
    {"ByCode",
     0,
     {QStringLiteral("01.01.001.0001|Arroz tipo 1 5kg|Arroz"), QStringLiteral("01.02.001.0001|Suco de uva 1L|Sucos"),
      QStringLiteral("02.01.001.0001|Detergente neutro 500ml|Líquidos")}},
    {"Level1",
     1,
     {QStringLiteral("01.01.001.0001|Arroz tipo 1 5kg|Alimentos"), QStringLiteral("01.02.001.0001|Suco de uva 1L|Alimentos"),
      QStringLiteral("02.01.001.0001|Detergente neutro 500ml|Limpeza")}},
    {"Level2",
     2,
     {QStringLiteral("01.02.001.0001|Suco de uva 1L|Bebidas"), QStringLiteral("02.01.001.0001|Detergente neutro 500ml|Detergentes"),
      QStringLiteral("01.01.001.0001|Arroz tipo 1 5kg|Grãos")}},
};

class Sup003Texts : public Sup003Fit, public ::testing::WithParamInterface<std::tuple<Ordering, Backend>>
{
protected:
    Backend backend() const override { return std::get<1>(GetParam()); }
};

TEST_P(Sup003Texts, ClassificationIsTheTreeNodeAndNoTextHasADoubleSpace)
{
    const Ordering& o = std::get<0>(GetParam());
    if (o.level > 0) {
        window->rbtAlfaNiv->setChecked(true);
        window->speNivel->setText_(QString::number(o.level));
    }
    QString raw;
    const QString text = print(QStringLiteral("classificacao.pdf"), &raw);
    const qsizetype alfa = text.indexOf(kAlfa);
    ASSERT_GE(alfa, 0) << text.toStdString();
    QStringList printed;
    for (const QString& line : text.mid(alfa, text.indexOf(QStringLiteral("Itens solicitados:"), alfa) - alfa).split(u'\n')) {
        const QStringList cells = line.trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}")), Qt::SkipEmptyParts);
        if (cells.size() >= 4 && cells[0].contains(QRegularExpression(QStringLiteral("^\\d{2}\\.\\d{2}\\."))))
            printed << QStringList{cells[0], cells[1], cells[3]}.join(u'|');
    }
    EXPECT_EQ(printed, o.rows);
    // Every phrase reads with single spaces: the date range, the validity, and every line as drawn.
    EXPECT_TRUE(text.contains(QStringLiteral("Os preços devem valer de 01/03/2024 até 31/03/2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Validade: 01/03/2024 a 31/03/2024"))) << text.toStdString();
    for (const QString& line : raw.split(u'\n'))
        EXPECT_FALSE(line.contains(QStringLiteral("  "))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, Sup003Texts,
                         ::testing::Combine(::testing::ValuesIn(kOrderings),
                                            ::testing::Values(Backend::SQLite, Backend::Firebird, Backend::PostgreSQL)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + '_' +
                                    TestDatabases::name(std::get<1>(info.param)).toStdString();
                         });
// Two wrapping fields one above the other (listed bottom first) and a text below both: each moves down
// by what the fields above it grew, and the band of the next row starts below all of them.
TEST_F(Sup003Fit, StackedWrappingFieldsPushTheItemsBelowThemDown)
{
    Report::Definition d;
    d.code = QStringLiteral("PILHA");
    d.title = QStringLiteral("Campos empilhados");
    d.queries.push_back({QString(), QStringLiteral("SELECT 'alfa beta gama delta epsilon zeta eta teta' AS A, "
                                                   "'um dois tres quatro cinco seis sete oito' AS B, 1 AS N "
                                                   "UNION ALL SELECT 'curto', 'breve', 2")});
    Report::Band detail;
    detail.type = Report::BandType::Detail;
    detail.height = 16;
    const auto field = [](const char* name, double y) {
        Report::Item i;
        i.type = Report::ItemType::Field;
        i.name = QString::fromLatin1(name);
        i.y = y;
        i.width = 30;
        i.height = 5;
        i.wrap = true;
        return i;
    };
    Report::Item below;
    below.text = QStringLiteral("abaixo");
    below.y = 11;
    below.width = 30;
    below.height = 5;
    Report::Item number;
    number.type = Report::ItemType::Field;
    number.name = QStringLiteral("N");
    number.x = 40;
    number.width = 10;
    number.height = 5;
    detail.items = {below, field("B", 5.5), number, field("A", 0)};
    d.bands.push_back(detail);
    const QString path = QDir(outDir()).filePath(QStringLiteral("pilha.pdf"));
    Report::PdfFileSink sink(path, d);
    EXPECT_EQ(Report::run(d, Report::ParamFill{}, DBGeral::connectionName(), sink).rows, 2);
    QStringList lines;
    for (const QString& line : pdfText(path).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    const auto at = [&](const QString& word, qsizetype from = 0) {
        for (qsizetype k = from; k < lines.size(); ++k)
            if (lines[k].split(u' ').contains(word))
                return k;
        return qsizetype(-1);
    };
    // Row 1: A's lines (its number beside the first), then B's, then the text; then row 2.
    const qsizetype alfa = at(QStringLiteral("alfa")), teta = at(QStringLiteral("teta")), um = at(QStringLiteral("um")),
                    oito = at(QStringLiteral("oito")), below1 = at(QStringLiteral("abaixo")),
                    curto = at(QStringLiteral("curto")), below2 = at(QStringLiteral("abaixo"), curto);
    const std::string all = lines.join(u'\n').toStdString();
    ASSERT_GE(alfa, 0) << all;
    EXPECT_TRUE(lines[alfa].split(u' ').contains(QStringLiteral("1"))) << all;
    EXPECT_GT(teta, alfa) << all;  // A took more than one line
    EXPECT_GT(um, teta) << all;    // B starts below A's last line
    EXPECT_GT(oito, um) << all;    // and took more than one line itself
    EXPECT_GT(below1, oito) << all; // the text below moved past both
    EXPECT_GT(curto, below1) << all;
    EXPECT_TRUE(lines[curto].split(u' ').contains(QStringLiteral("2"))) << all;
    EXPECT_TRUE(lines[curto].contains(QStringLiteral("breve")) || at(QStringLiteral("breve"), curto) == curto + 1) << all;
    EXPECT_GT(below2, curto) << all;
}

// The tree node of a band (and of one of its items) by the labels the designer shows.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& band, const QString& item = QString())
{
    for (int b = 0; b < tree->topLevelItemCount(); ++b) {
        QTreeWidgetItem* top = tree->topLevelItem(b);
        if (top->text(0) != band)
            continue;
        if (item.isEmpty())
            return top;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == item)
                return top->child(i);
    }
    return nullptr;
}

TEST_F(Sup003Fit, TheDesignerShowsAndSavesWrappingFieldsKeptBandsAndOffersThePageCount)
{
    Dispatch::guard([&] { ReportActions::edit(*window); });
    auto* designer = window->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    auto* kinds = designer->findChild<QComboBox*>(QStringLiteral("cbbTipoItem"));
    const int pageOfPages = kinds->findText(QStringLiteral("Página N de M"));
    ASSERT_GE(pageOfPages, 0);
    EXPECT_EQ(kinds->itemData(pageOfPages, Qt::ToolTipRole).toString(), QStringLiteral("Página N de M (o total de páginas)"));
    auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("trvFaixas"));
    auto* wrap = designer->findChild<QCheckBox*>(QStringLiteral("chkQuebrarLinhas"));
    auto* keep = designer->findChild<QCheckBox*>(QStringLiteral("chkManterAnterior"));
    ASSERT_TRUE(tree && wrap && keep);

    const struct
    {
        const char* band;
        const char* item;
        bool wrapEnabled, wrapped, keepEnabled, kept;
    } shown[] = {{"Detalhe", "Campo: NMPRODUTO", true, true, false, false},
                 {"Detalhe", "Campo: CDARVPROD", true, true, false, false},
                 {"Cabeçalho do grupo (regiao)", "Campo: CDREGIAO", true, false, false, false},
                 {"Rodapé de página", "Página N de M: Página", false, false, false, false},
                 {"Resumo", "", false, false, true, true},
                 {"Rodapé do grupo (fornecedor)", "", false, false, true, true}};
    for (const auto& row : shown) {
        QTreeWidgetItem* n = node(tree, QString::fromUtf8(row.band), QString::fromUtf8(row.item));
        ASSERT_NE(n, nullptr) << row.band << " " << row.item;
        tree->setCurrentItem(n);
        EXPECT_EQ(wrap->isEnabled(), row.wrapEnabled) << row.band << " " << row.item;
        EXPECT_EQ(wrap->isChecked(), row.wrapped) << row.band << " " << row.item;
        EXPECT_EQ(keep->isEnabled(), row.keepEnabled) << row.band << " " << row.item;
        EXPECT_EQ(keep->isChecked(), row.kept) << row.band << " " << row.item;
    }

    tree->setCurrentItem(node(tree, QStringLiteral("Resumo")));
    keep->setChecked(false);
    tree->setCurrentItem(node(tree, QStringLiteral("Cabeçalho do grupo (regiao)"), QStringLiteral("Campo: NMREGIAO")));
    wrap->setChecked(true);
    ASSERT_TRUE(designer->save());
    designer->close();
    const Report::Definition saved = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    EXPECT_FALSE(saved.band(Report::BandType::Summary)->keepWithPrevious);
    EXPECT_TRUE(saved.band(Report::BandType::GroupFooter, QStringLiteral("regiao"))->keepWithPrevious);
    const auto& header = saved.band(Report::BandType::GroupHeader, QStringLiteral("regiao"))->items;
    EXPECT_TRUE(std::any_of(header.begin(), header.end(),
                            [](const Report::Item& i) { return i.name == QStringLiteral("NMREGIAO") && i.wrap; }));
}
} // namespace
