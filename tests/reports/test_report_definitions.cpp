// Definition files: loading and checking, the report list, save as and the designer.
#include "ReportFixture.h"
#include "ui/reports/ReportActions.h"
#include "reports/ReportDefinition.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/dialogs/Dispatch.h"

#include <QDir>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

namespace {

using Report::DefinitionLimits;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The titles come back in combo box order, so comparing the result checks which reports are listed
// and where each one stands.
QStringList listed(const TfrmPedColPrecReg& w)
{
    QStringList titles;
    for (int i = 0; i < w.cbbReportNames->count(); ++i)
        titles << w.cbbReportNames->itemText(i);
    return titles;
}

// This is the title inside the shipped SUP003.xml, and the list tests compare it character by
// character, accent included. Changing the title in that file means changing it here.
const QString kStandard = QStringLiteral("Pedido de Coleta por Região");

// One load feeds a chain of checks: the fields first, then the texts per database, then the band
// attributes, each of the later ones after a serialize and parse.
TEST(ReportDefinition, TheShippedReportLoadsAndSurvivesARoundTrip)
{
    const Report::Definition d = Report::load(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    EXPECT_EQ(d.code, QStringLiteral("SUP003"));
    EXPECT_EQ(d.title, kStandard);
    EXPECT_EQ(d.groups.size(), 2u);
    EXPECT_FALSE(d.queryFor(QStringLiteral("interbase")).isEmpty());
    // The first output is compared with the output of its own re-reading, not with the shipped
    // file. The file may therefore be laid out differently from what the serializer writes, but
    // writing, reading and writing again must give the same bytes.
    const QByteArray once = Report::serialize(d);
    EXPECT_EQ(Report::serialize(Report::parse(once, QStringLiteral("x.xml"))), once);
    // Firebird's rows and its count are two texts, both written back; elsewhere the count reads the
    // report's own text.
    const Report::Definition read = Report::parse(once, QStringLiteral("x.xml"));
    EXPECT_TRUE(read.queryFor(QStringLiteral("interbase")).startsWith(QLatin1String("EXECUTE BLOCK")));
    EXPECT_TRUE(read.countQueryFor(QStringLiteral("interbase")).startsWith(QLatin1String("SELECT")));
    // An empty database name asks for the default text, and here the count must be that very text.
    EXPECT_EQ(read.countQueryFor(QString()), read.queryFor(QString()));
    // A null and an empty QString compare equal, so either result passes as "no count text for
    // this database".
    EXPECT_EQ(read.countQueryFor(QStringLiteral("oracle")), QString());
    // What lets names wrap and keeps the total with the footers is written back too.
    const Report::Definition again = Report::parse(once, QStringLiteral("x.xml"));
    const Report::Band* summary = again.band(Report::BandType::Summary);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer and a missing band
    // has to end the test here.
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->keepWithPrevious);
    const Report::Band* detail = again.band(Report::BandType::Detail);
    ASSERT_NE(detail, nullptr);
    // Name and wrap are tested on the same item, so another wrapping field cannot satisfy the
    // check.
    EXPECT_TRUE(std::any_of(detail->items.begin(), detail->items.end(),
                            [](const Report::Item& i) { return i.name == QStringLiteral("NMPRODUTO") && i.wrap; }));
}

// One row per refused definition. The three values must agree with the fixture file: adding or
// removing a line above its fault means changing the row.
struct BadFile
{
    const char* fixture;
    int line;
    // Part of the expected message, as UTF-8 because it holds accents. It is converted with
    // fromUtf8, while the plain ASCII fixture name only needs QLatin1String.
    const char* fragment;
};

// ReportFixture already brings in the googletest base class, so only the parameter interface is
// added. Deriving from TestWithParam as well would bring in that base a second time.
class BadDefinition : public ReportFixture, public ::testing::WithParamInterface<BadFile>
{
};

// The faulty copy lies beside the good SUP003.xml, so a single fill of the list has to do both
// things: report the one and still offer the other.
TEST_P(BadDefinition, IsRefusedOnceWithFileAndLineAndTheRestStillListed)
{
    const QString name = QStringLiteral("SUP003-ruim.xml");
    // QFile::copy does not overwrite and returns false if the target exists, so a leftover of the
    // same name stops the test here.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_REPORT_FIXTURES "/") + QLatin1String(GetParam().fixture),
                            reportDir() + u'/' + name));
    // Forget whatever the fixture's own start-up recorded, so the count of one below covers this
    // fill alone.
    dialogs->shown.clear();
    ReportActions::fillReportList(*window);
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    // Exactly one error is required, which also makes errors[0] valid in the checks that follow.
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains(u'\'' + name + u'\'')) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("linha %1").arg(GetParam().line))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QString::fromUtf8(GetParam().fragment))) << errors[0].toStdString();
    // Comparing the whole list shows both that the good report remains and that no entry was made
    // for the refused file.
    EXPECT_EQ(listed(*window), QStringList{kStandard});
}

// Each row gives the file, the line the loader must name and a piece of its message. Several rows
// expect the accepted range and the text found: for bad_huge_height.xml the message must say 0 to
// 1000 and quote "1e9" as it was written.
const BadFile kBadFiles[] = {
    {"bad_syntax.xml", 9, "XML mal formado"},
    {"bad_version.xml", 2, "versão \"7\" não suportada"},
    {"bad_field.xml", 7, "falta o atributo \"name\""},
    {"bad_label.xml", 6, "só campos (field) têm o atributo \"label\""},
    {"bad_group.xml", 8, "grupo \"fornecedor\" não declarado"},
    {"bad_group_column.xml", 5, "expressão de grupo inválida \"A+(SELECT 1)\""},
    {"bad_delivery_column.xml", 6, "\"E) FROM T; DELETE FROM PRODUTO; --\" não é um nome de coluna da consulta"},
    {"bad_width.xml", 7, "ultrapassa a largura útil"},
    {"bad_query.xml", 5, "falta o texto de consulta padrão"},
    {"bad_repeat.xml", 5, "\"repeat-header\" deve ser \"true\" ou \"false\""},
    {"bad_repeat_height.xml", 9, "não cabem na altura útil"},
    {"bad_nan_height.xml", 6, "\"height\" deve ser um número entre 0 e 1000 (encontrado \"nan\")"},
    {"bad_inf_x.xml", 7, "\"x\" deve ser um número entre 0 e 1000 (encontrado \"inf\")"},
    {"bad_negative_width.xml", 7, "\"width\" deve ser um número entre 0 e 1000 (encontrado \"-20\")"},
    {"bad_huge_height.xml", 7, "\"height\" deve ser um número entre 0 e 1000 (encontrado \"1e9\")"},
    {"bad_nan_margin.xml", 3, "\"top\" deve ser um número entre 0 e 100 (encontrado \"NaN\")"},
    {"bad_nan_font_size.xml", 3, "\"font-size\" deve ser um número entre 4 e 72 (encontrado \"nan\")"},
    {"bad_item_font_size.xml", 7, "\"font-size\" deve ser 0 (o do relatório) ou um número entre 4 e 72"},
    {"bad_no_width.xml", 3, "as margens não deixam área útil na página (148 x 210 mm)"},
    {"bad_no_height.xml", 3, "as margens não deixam área útil na página (210 x 148 mm)"},
    {"bad_no_room.xml", 6, "as faixas não cabem na altura útil da página (28.0 mm)"},
    {"bad_after_root.xml", 11, "há conteúdo depois do elemento <report>"},
    {"bad_text_after_root.xml", 11, "há conteúdo depois do elemento <report>"},
    {"bad_attributes.xml", 7, "um elemento tem mais de 16 atributos"},
    {"bad_long_title.xml", 2, "o atributo \"title\" passa de 200 caracteres"},
    {"bad_long_name.xml", 7, "o atributo \"font\" passa de 200 caracteres"},
    {"bad_doctype.xml", 2, "declarações <!...> não são aceitas"},
    {"bad_wrap_text.xml", 6, "só campos (field) têm o atributo \"wrap\""},
    {"bad_wrap_page_footer.xml", 9, "campos do rodapé de página não quebram linha"},
    {"bad_keep_detail.xml", 6, "só rodapés de grupo e o resumo têm o atributo \"keep-with-previous\""},
    {"bad_keep_value.xml", 5, "\"keep-with-previous\" deve ser \"true\" ou \"false\""},
    {"bad_query_use.xml", 5, "for=\"total\" desconhecido"},
    {"bad_two_counts.xml", 6, "dois textos de contagem para o mesmo banco de dados"},
};
// The part before the first dot becomes the test name, so "bad_syntax.xml" gives "bad_syntax".
// Googletest needs these names unique and made of letters, digits and underscores, so a fixture
// can appear in only one row and its name cannot hold a hyphen.
INSTANTIATE_TEST_SUITE_P(Fixtures, BadDefinition, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return QString::fromLatin1(info.param.fixture).section(u'.', 0, 0).toStdString(); });

// Files built to make a parser slow or greedy, made here rather than kept in the tree.
struct HostileFile
{
    // Used unchanged as the test name suffix, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    // A function rather than the bytes themselves: the large inputs are built only when their test
    // runs, not while the table is initialised.
    std::function<QByteArray()> make;
    qint64 line;
    const char* fragment;
};

QByteArray definitionWith(const QByteArray& rootAttributes, const QByteArray& sql, const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\" code=\"SUP003\" title=\"T\"" +
           rootAttributes + ">\n<query><sql>" + sql +
           "</sql></query>\n<bands><band type=\"detail\" height=\"5\">\n" + items +
           "</band></bands>\n</report>\n";
}

// Each input must go past the limit it is meant for before it meets another one, because the test
// checks the message as well as the refusal. The 5000 byte title, for instance, has to be stopped
// by the 4096 byte limit on attribute values.
const HostileFile kHostileFiles[] = {
    {"HundredThousandAttributes",
     [] {
         // The numbered names are all different, so duplicate attributes cannot be the reason for
         // refusal. Growth stops near 999,800 bytes, roughly 101,000 attributes, which keeps the
         // file under 1024 KB (1,048,576 bytes) and leaves the attribute count as the limit that
         // is hit.
         QByteArray attrs;
         for (int i = 0; attrs.size() < 1000000 - 200; ++i)
             attrs += " a" + QByteArray::number(i) + "=\"\"";
         return definitionWith(attrs, "SELECT 1 AS A", "");
     },
     2, "um elemento tem mais de 16 atributos"},
    {"TenMegabyteTitle",
     [] {
         // This title also breaks the limits on attribute length, but the expected message is the
         // one about file size, so the size must be checked before the attributes are.
         return "<report version=\"1\" code=\"SUP003\" title=\"" + QByteArray(10 * 1024 * 1024, 'T') +
                "\"/>\n";
     },
     1, "o arquivo tem mais de 1024 KB"},
    {"AttributeValueOverFourKilobytes",
     [] { return "<report version=\"1\" code=\"SUP003\" title=\"" + QByteArray(5000, 'T') + "\"/>\n"; }, 1,
     "o valor de um atributo passa de 4096 bytes"},
    {"TooManyElements",
     [] {
         QByteArray items;
         for (int i = 0; i < 6000; ++i)
             items += "<line x=\"0\" y=\"0\" width=\"1\" height=\"0\"/>\n";
         return definitionWith("", "SELECT 1 AS A", items);
     },
     5000, "o arquivo tem mais de 5000 elementos"},
    {"SqlOverItsLimit",
     [] {
         // The closing x keeps the padding from being trailing space, so trimming the text could
         // not bring it back under the limit.
         return definitionWith("", "SELECT 1 AS A" + QByteArray(DefinitionLimits::kSqlChars, ' ') + "x", "");
     },
     3, "o texto passa de 200000 caracteres"},
};

// Report::load needs only a file on disk, so this suite does without the window and recorded
// dialogs of ReportFixture.
class HostileDefinition : public ::testing::TestWithParam<HostileFile>
{
};

// The loader is called directly here, so the fault is checked field by field as well as in its
// final wording.
TEST_P(HostileDefinition, IsRefusedWithTheFileAndTheLine)
{
    // The directory and its content are removed when this object goes out of scope, also when an
    // ASSERT returns early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("SUP003-hostil.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // write returns -1 on failure, so this catches a failed write as well as an empty input.
    ASSERT_GT(file.write(GetParam().make()), 0);
    // Closing flushes the buffered bytes. Without it the loader could read a shortened file and
    // refuse it for another reason.
    file.close();
    try {
        Report::load(file.fileName());
        // Reached only if load returns normally. FAIL also leaves the test, and an exception of
        // another type is not caught here, so googletest reports it as a failure.
        FAIL() << "accepted";
    } catch (const Report::EDefinitionError& e) {
        // The fault carries the bare file name although load was given the full path.
        EXPECT_EQ(e.fault().file, QStringLiteral("SUP003-hostil.xml"));
        EXPECT_EQ(e.fault().line, GetParam().line) << e.text().toStdString();
        EXPECT_GT(e.fault().column, 0) << e.text().toStdString();
        EXPECT_TRUE(e.fault().message.contains(QString::fromUtf8(GetParam().fragment)))
            << e.text().toStdString();
        // The parenthesis is left open on purpose, so the check does not depend on what the
        // message puts after the line number.
        EXPECT_TRUE(e.text().contains(
            QStringLiteral("'SUP003-hostil.xml' é inválido (linha %1").arg(GetParam().line)))
            << e.text().toStdString();
    }
}
INSTANTIATE_TEST_SUITE_P(Generated, HostileDefinition, ::testing::ValuesIn(kHostileFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// An A3 page is 297 by 420 mm. With margins of 0 left, 100 right, 100 top and 0 bottom, the usable
// area is 297 - 100 = 197 wide and 420 - 100 = 320 high, and the field fills it exactly. Font
// sizes 72 and 4 are the two ends of their range, and the title has the full permitted length.
TEST(ReportDefinition, NumbersAtTheEdgesOfTheirRangesAreAccepted)
{
    // The refusals above are of values outside; the limits themselves still load.
    const QByteArray xml =
        "<report version=\"1\" code=\"SUP003\" title=\"" + QByteArray(DefinitionLimits::kTitleChars, 'T') +
        "\"><page size=\"A3\" left=\"0\" top=\"100\" right=\"100\" bottom=\"0\" font-size=\"72\"/>"
        "<query><sql>SELECT 1 AS A</sql></query><bands><band type=\"detail\" height=\"320\">"
        "<field name=\"A\" x=\"0\" y=\"0\" width=\"197\" height=\"320\" font-size=\"4\"/>"
        "<line x=\"0\" y=\"0\" width=\"0\" height=\"0\" line-width=\"10\"/></band></bands></report>\n"
        "<!-- a comment after the root is not content -->\n";
    const Report::Definition d = Report::parse(xml, QStringLiteral("limites.xml"));
    EXPECT_EQ(d.title.size(), DefinitionLimits::kTitleChars);
    EXPECT_EQ(d.bands.at(0).items.at(0).width, 197);
    // QMarginsF takes left, top, right, bottom, in the same order as the attributes in the XML
    // above.
    EXPECT_EQ(d.margins, QMarginsF(0, 100, 100, 0));
}

class ReportList : public ReportFixture
{
};

TEST_F(ReportList, NoDefinitionOfTheCodeShowsTheCataloguesTextFilledIn)
{
    // With this file gone no definition of the code is left, and the assertion makes sure the
    // removal really happened.
    ASSERT_TRUE(QFile::remove(reportDir() + QStringLiteral("/SUP003.xml")));
    dialogs->shown.clear();
    ReportActions::fillReportList(*window);
    // Comparing the whole list demands one error with exactly this text. The directory is given
    // native separators because the message shows the path that way on each platform.
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")),
              QStringList{QStringLiteral("O arquivo contendo a definição do Relatório de código 'SUP003' não foi "
                                         "encontrado no diretório '%1'.")
                              .arg(QDir::toNativeSeparators(reportDir()))});
    EXPECT_EQ(window->cbbReportNames->count(), 0);
}

TEST_F(ReportList, SaveAsWritesACopyUnderASafeNameAndSelectsIt)
{
    // The title is trimmed but otherwise kept, while the file name is reduced: lower case, accents
    // dropped, and the run " / ../../" turned into one hyphen, giving "regiao-sul-etc". No slash
    // or dot of the title gets into the name, so the copy stays inside the report directory.
    dialogs->textAnswers = {QStringLiteral("  Região Sul / ../../etc  ")};
    Dispatch::guard([&] { ReportActions::saveAs(*window); });
    ASSERT_TRUE(dialogs->texts(QStringLiteral("error")).isEmpty()) << dialogs->texts().join(u'\n').toStdString();
    // Recorded questions have the form caption, a bar, then the prompt. One entry means the title
    // was asked for once.
    EXPECT_EQ(dialogs->texts(QStringLiteral("askText")), QStringList{QStringLiteral("Título do Relatório|Informe o título do relatório:")});
    // Hidden files are included so that a leftover temporary file would show up. The copy sorts
    // first because a hyphen comes before a dot.
    EXPECT_EQ(QDir(reportDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("SUP003-regiao-sul-etc.xml"), QStringLiteral("SUP003.xml")}));
    EXPECT_EQ(listed(*window), (QStringList{kStandard, QStringLiteral("Região Sul / ../../etc")}));
    EXPECT_EQ(window->cbbReportNames->currentIndex(), 1);
    EXPECT_EQ(Report::load(reportDir() + QStringLiteral("/SUP003-regiao-sul-etc.xml")).title, QStringLiteral("Região Sul / ../../etc"));

    // Another title with the same safe name gets a name of its own; the first copy stays as it was.
    const QByteArray first = readAll(reportDir() + QStringLiteral("/SUP003-regiao-sul-etc.xml"));
    // This title also reduces to "regiao-sul-etc", which is taken, so the new file gets the suffix
    // -2. The titles themselves differ, so it is not refused as a duplicate.
    dialogs->textAnswers = {QStringLiteral("Regiao Sul etc")};
    Dispatch::guard([&] { ReportActions::saveAs(*window); });
    EXPECT_EQ(readAll(reportDir() + QStringLiteral("/SUP003-regiao-sul-etc.xml")), first);
    EXPECT_TRUE(QFile::exists(reportDir() + QStringLiteral("/SUP003-regiao-sul-etc-2.xml")));
    EXPECT_EQ(window->cbbReportNames->currentText(), QStringLiteral("Regiao Sul etc"));
}

TEST_F(ReportList, SaveAsRefusesEmptyAndDuplicateTitlesAndWritesNothing)
{
    // The first title is empty once trimmed. The second differs from the existing one only in
    // case, accented letters included, so titles must be compared without regard to case.
    struct
    {
        QString title;
        QString message;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("Informe o título do relatório.")},
        {QStringLiteral("PEDIDO DE COLETA POR REGIÃO"), QStringLiteral("Já existe um relatório com o título \"PEDIDO DE COLETA POR REGIÃO\".")},
    };
    for (const auto& c : cases) {
        // Cleared on every pass, since the check below expects this case's message to be the only
        // error.
        dialogs->shown.clear();
        dialogs->textAnswers = {c.title};
        Dispatch::guard([&] { ReportActions::saveAs(*window); });
        EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{c.message});
        EXPECT_EQ(QDir(reportDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("SUP003.xml")});
    }
    dialogs->textAnswers.clear(); // cancelled: nothing either
    Dispatch::guard([&] { ReportActions::saveAs(*window); });
    EXPECT_EQ(QDir(reportDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("SUP003.xml")});
}

TEST_F(ReportList, TheDesignerSavesCheckedChangesAndAsksBeforeDroppingThem)
{
    // The designer is not returned by the call. It is found as a child of the window by its object
    // name, as its controls are further down, so renaming one of them breaks these lookups.
    Dispatch::guard([&] { ReportActions::edit(*window); });
    auto* designer = window->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    auto* title = designer->findChild<QLineEdit*>(QStringLiteral("edtTitulo"));
    title->setFocus();
    // Real key presses rather than setText, so the change takes the path a user's typing takes.
    // They land after the existing title, which is why the saved title ends in " 2".
    QTest::keyClicks(title, QStringLiteral(" 2"));
    EXPECT_TRUE(designer->modified());
    EXPECT_FALSE(designer->findChild<QListWidget*>(QStringLiteral("lstParametros"))->findItems(QStringLiteral("P_NIVEL"), Qt::MatchExactly).isEmpty());

    // Answering no must keep the designer open with its changes, and the rest of the test goes on
    // working in that same window.
    dialogs->confirmAnswers = {false};
    designer->close();
    EXPECT_TRUE(designer->isVisible());
    EXPECT_EQ(dialogs->texts(QStringLiteral("confirm")).size(), 1);

    // An item wider than the page is refused with the loader's message; the file is untouched.
    const QByteArray before = readAll(reportDir() + QStringLiteral("/SUP003.xml"));
    auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("trvFaixas"));
    // Selecting an item in the tree is what points the width box at it, so this must come before
    // setValue.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    designer->findChild<QDoubleSpinBox*>(QStringLiteral("speLargura"))->setValue(500);
    EXPECT_FALSE(designer->save());
    EXPECT_TRUE(dialogs->texts(QStringLiteral("error")).last().contains(QStringLiteral("ultrapassa a largura útil")));
    EXPECT_EQ(readAll(reportDir() + QStringLiteral("/SUP003.xml")), before);

    // The same item is made to fit again. The refused save must have left the designer usable,
    // with the earlier title change still pending.
    designer->findChild<QDoubleSpinBox*>(QStringLiteral("speLargura"))->setValue(45);
    EXPECT_TRUE(designer->save());
    EXPECT_EQ(Report::load(reportDir() + QStringLiteral("/SUP003.xml")).title, kStandard + QStringLiteral(" 2"));
    // The window's list has to follow the save, showing the new title as its current entry.
    EXPECT_EQ(window->cbbReportNames->currentText(), kStandard + QStringLiteral(" 2"));
    designer->close(); // saved: no question
    EXPECT_EQ(dialogs->texts(QStringLiteral("confirm")).size(), 1);
}
// The top-level nodes are the bands and their children the items, so this gives the bands in
// report order.
QStringList topLevelTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QStringList rows(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The steps build on each other in one designer: a refused name, an added group, a refused
// expression, a corrected one, a removed group, then saving and printing. Recorded dialogs are not
// cleared in between, so the later checks count from the start of the test.
TEST_F(ReportList, TheDesignerAddsChangesAndRemovesGroupsWithTheirBandsAndSavesOnlyWhatLoads)
{
    Dispatch::guard([&] { ReportActions::edit(*window); });
    auto* designer = window->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    auto* groups = designer->findChild<QListWidget*>(QStringLiteral("lstGrupos"));
    auto* expression = designer->findChild<QLineEdit*>(QStringLiteral("edtExpressaoGrupo"));
    auto* repeat = designer->findChild<QCheckBox*>(QStringLiteral("chkRepetirCabecalho"));
    auto* add = designer->findChild<QPushButton*>(QStringLiteral("btnNovoGrupo"));
    auto* remove = designer->findChild<QPushButton*>(QStringLiteral("btnExcluirGrupo"));
    auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("trvFaixas"));
    // All controls are checked at once, because every one of them is dereferenced below.
    ASSERT_TRUE(groups && expression && repeat && add && remove && tree);
    // A row shows the name, a colon and the expression, with the outermost group first.
    EXPECT_EQ(rows(groups), (QStringList{QStringLiteral("regiao: CDREGIAO"), QStringLiteral("fornecedor: CDREGIAO+CDFORNEC")}));

    // A name the report already has (in any case) is refused before the expression is asked.
    dialogs->textAnswers = {QStringLiteral("FORNECEDOR")};
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{QStringLiteral("O relatório já tem o grupo \"FORNECEDOR\".")});
    EXPECT_EQ(groups->count(), 2);
    // A refused name must not mark the report as changed, or closing would ask about nothing.
    EXPECT_FALSE(designer->modified());

    // A new group is the innermost, its header just above the detail band and its footer just below.
    dialogs->textAnswers = {QStringLiteral("nivel"), QStringLiteral("NMNIVEL")};
    QTest::mouseClick(add, Qt::LeftButton);
    // mid(1) skips the first question, which belongs to the refused attempt above.
    EXPECT_EQ(dialogs->texts(QStringLiteral("askText")).mid(1),
              (QStringList{QStringLiteral("Novo grupo|Nome do grupo:"),
                           QStringLiteral("Novo grupo|Expressão do grupo \"nivel\" (campos unidos por '+'):")}));
    EXPECT_EQ(rows(groups).last(), QStringLiteral("nivel: NMNIVEL"));
    // The new group becomes the selected row, so the expression typed below goes to it.
    EXPECT_EQ(groups->currentRow(), 2);
    EXPECT_EQ(expression->text(), QStringLiteral("NMNIVEL"));
    EXPECT_TRUE(designer->modified());
    const QStringList bands = topLevelTexts(tree);
    const qsizetype detail = bands.indexOf(QStringLiteral("Detalhe"));
    // indexOf gives -1 when the band is missing, and 0 would leave nothing above it. Both must
    // stop the test before detail - 1 is used as an index.
    ASSERT_GT(detail, 0);
    EXPECT_EQ(bands[detail - 1], QStringLiteral("Cabeçalho do grupo (nivel)"));
    EXPECT_EQ(bands[detail + 1], QStringLiteral("Rodapé do grupo (nivel)"));

    // An expression the loader refuses is refused on save with its message; the file is untouched.
    const QByteArray before = readAll(reportDir() + QStringLiteral("/SUP003.xml"));
    expression->setFocus();
    // With everything selected, the typed text replaces the old expression instead of being added
    // to it.
    expression->selectAll();
    QTest::keyClicks(expression, QStringLiteral("CDFORNEC++NMNIVEL"));
    // The row in the group list follows the typing and shows even an expression that cannot be
    // saved, since the check comes only with the save.
    EXPECT_EQ(groups->item(2)->text(), QStringLiteral("nivel: CDFORNEC++NMNIVEL"));
    EXPECT_FALSE(designer->save());
    EXPECT_TRUE(dialogs->texts(QStringLiteral("error")).last().contains(QStringLiteral("expressão de grupo inválida \"CDFORNEC++NMNIVEL\"")))
        << dialogs->texts(QStringLiteral("error")).last().toStdString();
    EXPECT_EQ(readAll(reportDir() + QStringLiteral("/SUP003.xml")), before);

    expression->selectAll();
    QTest::keyClicks(expression, QStringLiteral("CDFORNEC+NMNIVEL"));
    repeat->setFocus();
    EXPECT_FALSE(repeat->isChecked());
    // Space toggles the focused check box. The group "nivel" is still selected, so the setting is
    // stored with it and is looked for in the saved file.
    QTest::keyClick(repeat, Qt::Key_Space);

    // Removing the region group takes its header and footer with it.
    groups->setCurrentRow(0);
    // Choosing another row loads that group's own expression and repeat setting into the editors.
    EXPECT_EQ(expression->text(), QStringLiteral("CDREGIAO"));
    EXPECT_TRUE(repeat->isChecked());
    QTest::mouseClick(remove, Qt::LeftButton);
    // The supplier group keeps CDREGIAO in its expression although the region group is gone: an
    // expression names columns of the query, not other groups.
    EXPECT_EQ(rows(groups), (QStringList{QStringLiteral("fornecedor: CDREGIAO+CDFORNEC"), QStringLiteral("nivel: CDFORNEC+NMNIVEL")}));
    for (const QString& band : topLevelTexts(tree))
        EXPECT_FALSE(band.contains(QStringLiteral("regiao"))) << band.toStdString();

    ASSERT_TRUE(designer->save()) << dialogs->texts(QStringLiteral("error")).join(u'\n').toStdString();
    const Report::Definition saved = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    // Two groups at first, one added and one removed, so the count is 2 again and the names below
    // tell which ones remain.
    ASSERT_EQ(saved.groups.size(), 2u);
    EXPECT_EQ(saved.groups[0].name, QStringLiteral("fornecedor"));
    EXPECT_EQ(saved.groups[1].name, QStringLiteral("nivel"));
    EXPECT_EQ(saved.groups[1].expression, QStringLiteral("CDFORNEC+NMNIVEL"));
    EXPECT_TRUE(saved.groups[1].repeatHeader);
    EXPECT_NE(saved.band(Report::BandType::GroupHeader, QStringLiteral("nivel")), nullptr);
    EXPECT_NE(saved.band(Report::BandType::GroupFooter, QStringLiteral("nivel")), nullptr);
    // A null result means no such band. A header or footer left behind would name an undeclared
    // group, which the loader refuses.
    EXPECT_EQ(saved.band(Report::BandType::GroupHeader, QStringLiteral("regiao")), nullptr);
    EXPECT_EQ(saved.band(Report::BandType::GroupFooter, QStringLiteral("regiao")), nullptr);

    // The saved groups run: one level header per supplier and level, with its count.
    setDates();
    const QString text = printToPdf();
    // The two errors are the ones provoked above, the duplicate name and the invalid expression,
    // so printing must not have added a third.
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")).size(), 2) << dialogs->texts(QStringLiteral("error")).join(u'\n').toStdString();
    // The region header was removed with its group, so its text must no longer be printed.
    EXPECT_FALSE(text.contains(QStringLiteral("Região: 01")));
    EXPECT_TRUE(inOrder(text, {QStringLiteral("Alfa Distribuidora"), QStringLiteral("Itens: "), QStringLiteral("Itens solicitados: 3")}));
    designer->close();
}

TEST_F(ReportList, EscClosesTheDesignerAskingFirstAndNoLabelShowsAnAmpersand)
{
    Dispatch::guard([&] { ReportActions::edit(*window); });
    auto* designer = window->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    designer->activateWindow();
    // Key handling depends on the active window, so the test waits for activation before it sends
    // Escape.
    ASSERT_TRUE(QTest::qWaitForWindowActive(designer));
    for (const QLabel* label : designer->findChildren<QLabel*>())
        if (label->text().contains(u'&')) {
            // Qt turns an ampersand into an underlined shortcut only when the label has a buddy.
            // Without one the character itself would be shown.
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }

    auto* title = designer->findChild<QLineEdit*>(QStringLiteral("edtTitulo"));
    title->setFocus();
    // The report has to be changed first, or Escape would have nothing to ask about.
    QTest::keyClicks(title, QStringLiteral(" 3"));
    dialogs->confirmAnswers = {false};
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_EQ(dialogs->texts(QStringLiteral("confirm")).size(), 1);
    EXPECT_TRUE(designer->isVisible());

    dialogs->confirmAnswers = {true};
    QTest::keyClick(title, Qt::Key_Escape);
    // The count runs over the whole test: one question for the refused close and one for this one.
    EXPECT_EQ(dialogs->texts(QStringLiteral("confirm")).size(), 2);
    // The designer is still read after it has closed, so closing may hide it but must not destroy
    // it at once.
    EXPECT_FALSE(designer->isVisible());
}
} // namespace
