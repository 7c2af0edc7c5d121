// The report designer on the screens buyers have (1366x768 and 1024x768, as its CTest tests set them):
// opened with Ctrl+E, inside the screen with room for a title bar, every button reachable by Tab, the
// kinds of bands and items in Portuguese, and a save that keeps the file's own keys.
#include "ReportFixture.h"
#include "reports/ReportDefinition.h"
#include "ui/controls/ScreenFit.h"
#include "ui/reports/ReportDesigner.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

// Where the pictures go when SUP_SHOTS names a folder (to look at them).
void shot(QWidget* widget, const char* name)
{
    const QString dir = qEnvironmentVariable("SUP_SHOTS");
    QCoreApplication::processEvents();
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// A key as the user presses it, to the focused widget.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// The kinds of bands and items as the file names them, in order: "band:page-header", "date", ...
QStringList fileKeys(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(não abriu %1)").arg(path)};
    QXmlStreamReader xml(&file);
    QStringList keys;
    int depth = 0, bandsDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QStringLiteral("bands"))
                bandsDepth = depth;
            else if (bandsDepth > 0 && depth == bandsDepth + 1)
                keys << QStringLiteral("band:") + xml.attributes().value(QStringLiteral("type")).toString();
            else if (bandsDepth > 0 && depth == bandsDepth + 2)
                keys << xml.name().toString();
        } else if (xml.isEndElement()) {
            if (depth == bandsDepth)
                bandsDepth = -1;
            --depth;
        }
    }
    return keys;
}

class ReportDesignerScreen : public ReportFixture
{
};

TEST_F(ReportDesignerScreen, TheTestScreenIsTheOneAsked)
{
    // The tests' own screen unless SUP_SCREEN names another.
    const QStringList asked = qEnvironmentVariable("SUP_SCREEN", QStringLiteral("1366x768")).split(u'x');
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(asked[0].toInt(), asked[1].toInt()));
}

TEST_F(ReportDesignerScreen, OpensInsideTheScreenWithRoomForItsTitleBarAndEveryButtonReachableByTab)
{
    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    const QRect screen = designer->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(designer->frameGeometry()))
        << designer->frameGeometry().width() << "x" << designer->frameGeometry().height();
    // The frame a window manager adds after showing it (a title bar, borders) still fits.
    const QSize withFrame = designer->size() + ScreenFit::frameAllowance(designer);
    EXPECT_LE(withFrame.height(), screen.height());
    EXPECT_LE(withFrame.width(), screen.width());

    // The editors scroll up and down only: sideways a label would leave the view as its field is entered.
    QCoreApplication::processEvents();
    auto* editors = designer->findChild<QScrollArea*>(QStringLiteral("scrEditores"));
    ASSERT_NE(editors, nullptr);
    EXPECT_EQ(editors->horizontalScrollBar()->maximum(), 0)
        << "editors " << editors->viewport()->width() << " of " << editors->widget()->minimumSizeHint().width();

    // Tab visits every button, each whole on the screen when it has the focus.
    QSet<QString> reached;
    QStringList order;
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    for (int step = 0; step < 200; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (auto* button = qobject_cast<QPushButton*>(focus)) {
            reached << button->objectName();
            EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << button->objectName().toStdString();
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen.contains(global)) << button->objectName().toStdString();
        }
        press(Qt::Key_Tab); // the query's text too: Tab leaves it
        order << QApplication::focusWidget()->objectName() + QStringLiteral(":") + QString::fromLatin1(QApplication::focusWidget()->metaObject()->className());
        if (QApplication::focusWidget() == first)
            break;
    }
    for (const QPushButton* button : designer->findChildren<QPushButton*>())
        EXPECT_TRUE(reached.contains(button->objectName())) << button->objectName().toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("btnVisualizar"))) << order.join(u' ').toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("btnSalvar")));
    EXPECT_TRUE(reached.contains(QStringLiteral("btnFechar")));
    shot(designer, ("designer-" + qEnvironmentVariable("SUP_SCREEN", QStringLiteral("1366x768")).toLatin1()).constData());
    designer->close();
}

TEST_F(ReportDesignerScreen, ShowsTheKindsOfBandsAndItemsInPortuguese)
{
    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("trvFaixas"));
    ASSERT_NE(tree, nullptr);

    QStringList shown, bands;
    for (int b = 0; b < tree->topLevelItemCount(); ++b) {
        bands << tree->topLevelItem(b)->text(0);
        for (int i = 0; i < tree->topLevelItem(b)->childCount(); ++i)
            shown << tree->topLevelItem(b)->child(i)->text(0);
    }
    shown << bands;
    for (const QLabel* label : designer->findChildren<QLabel*>())
        shown << label->text();
    for (const QGroupBox* box : designer->findChildren<QGroupBox*>())
        shown << box->title();
    for (const QComboBox* combo : designer->findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i) << combo->itemData(i, Qt::ToolTipRole).toString();
    shown << tree->headerItem()->text(0);

    // No key of the file format shows, as a word of its own.
    QStringList keys = Report::bandTypeNames() + Report::itemTypeNames() + Report::pageSizeNames();
    keys.removeIf([](const QString& k) { return k.startsWith(u'A'); }); // A4, A3, A5 are the paper's own names
    for (QString& k : keys)
        k = QRegularExpression::escape(k);
    const QRegularExpression english(QStringLiteral("(^|[^\\w-])(%1)($|[^\\w-])").arg(keys.join(u'|')));
    ASSERT_TRUE(english.isValid());
    ASSERT_TRUE(english.match(QStringLiteral("group-header (regiao)")).hasMatch()); // what it is made to catch
    for (const QString& text : shown)
        EXPECT_FALSE(english.match(text).hasMatch()) << text.toStdString();

    EXPECT_EQ(bands, (QStringList{QStringLiteral("Cabeçalho de página"), QStringLiteral("Título"),
                                  QStringLiteral("Cabeçalho do grupo (regiao)"),
                                  QStringLiteral("Cabeçalho do grupo (fornecedor)"), QStringLiteral("Detalhe"),
                                  QStringLiteral("Rodapé do grupo (fornecedor)"), QStringLiteral("Rodapé do grupo (regiao)"),
                                  QStringLiteral("Resumo"), QStringLiteral("Rodapé de página")}));
    EXPECT_TRUE(shown.contains(QStringLiteral("Data: Emissão:")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Número da página: Página")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Texto: PEDIDO DE COLETA DE PREÇOS POR")));

    // The kind of the item chosen reads in Portuguese.
    tree->setFocus();
    tree->keyboardSearch(QStringLiteral("Data"));
    auto* kind = designer->findChild<QComboBox*>(QStringLiteral("cbbTipoItem"));
    EXPECT_EQ(kind->currentText(), QStringLiteral("Data"));

    // A band the report has already is refused by its Portuguese name.
    auto* bandKind = designer->findChild<QComboBox*>(QStringLiteral("cbbTipoFaixa"));
    ASSERT_NE(bandKind, nullptr);
    bandKind->setFocus();
    QTest::keyClick(bandKind, Qt::Key_Home);
    EXPECT_EQ(bandKind->currentText(), QStringLiteral("Título"));
    press(Qt::Key_F, Qt::AltModifier); // "Nova &faixa"
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs->texts(QStringLiteral("error")).isEmpty(); }));
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{QStringLiteral("O relatório já tem a faixa \"Título\".")});
    EXPECT_FALSE(designer->modified());
    designer->close();
}

TEST_F(ReportDesignerScreen, SavingKeepsTheFileKeysAndWritesTheKindChosen)
{
    const QString path = reportDir() + QStringLiteral("/SUP003.xml");
    const QStringList before = fileKeys(path);
    ASSERT_TRUE(before.contains(QStringLiteral("band:group-header")));
    ASSERT_TRUE(before.contains(QStringLiteral("date")));

    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    // The issue date becomes "Página N de M" by keys: typed in the tree to find it, End in its kind.
    auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("trvFaixas"));
    auto* kind = designer->findChild<QComboBox*>(QStringLiteral("cbbTipoItem"));
    ASSERT_TRUE(tree && kind);
    tree->setFocus();
    QTest::keyClicks(tree, QStringLiteral("Data"));
    ASSERT_TRUE(tree->currentItem() && tree->currentItem()->text(0).startsWith(QStringLiteral("Data")));
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_End); // the last kind: "Página N de M"
    EXPECT_EQ(kind->currentText(), QStringLiteral("Página N de M"));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Página N de M: Emissão:"));
    EXPECT_TRUE(designer->modified());
    press(Qt::Key_S, Qt::AltModifier); // "&Salvar" (a button's key clicks it as the mouse does, released a moment later)
    EXPECT_TRUE(QTest::qWaitFor([designer] { return !designer->modified(); }))
        << dialogs->texts(QStringLiteral("error")).join(u'\n').toStdString();

    QStringList expected = before;
    expected[expected.indexOf(QStringLiteral("date"))] = QStringLiteral("page-of-pages");
    EXPECT_EQ(fileKeys(path).join(u' ').toStdString(), expected.join(u' ').toStdString());
    const Report::Definition saved = Report::load(path);
    const Report::Band* header = saved.band(Report::BandType::PageHeader);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(std::any_of(header->items.begin(), header->items.end(), [](const Report::Item& i) {
        return i.type == Report::ItemType::PageOfPages && i.text == QStringLiteral("Emissão: ");
    }));
    designer->close();
}

// Firebird's rows and its count are two texts: the user picks the database, then which text, by keys,
// edits the count's and saves; the report's own text stays, and the block's variables are listed as no
// parameters.
TEST_F(ReportDesignerScreen, EditsFirebirdsCountTextApartFromItsRows)
{
    const QString path = reportDir() + QStringLiteral("/SUP003.xml");
    const Report::Definition before = Report::load(path);
    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    auto* memSQL = designer->findChild<QPlainTextEdit*>(QStringLiteral("memSQL"));
    auto* banco = designer->findChild<QComboBox*>(QStringLiteral("cbbBanco"));
    auto* texto = designer->findChild<QComboBox*>(QStringLiteral("cbbTexto"));
    auto* params = designer->findChild<QListWidget*>(QStringLiteral("lstParametros"));
    ASSERT_TRUE(memSQL && banco && texto && params);
    press(Qt::Key_B, Qt::AltModifier); // "&Banco de dados"
    ASSERT_EQ(QApplication::focusWidget(), banco);
    press(Qt::Key_Down); // InterBase/Firebird
    EXPECT_EQ(banco->currentText(), QStringLiteral("InterBase/Firebird"));
    EXPECT_TRUE(memSQL->toPlainText().startsWith(QLatin1String("EXECUTE BLOCK")));
    QStringList listed;
    for (int i = 0; i < params->count(); ++i)
        listed << params->item(i)->text();
    EXPECT_TRUE(listed.contains(QStringLiteral("P_NIVEL"))) << listed.join(u' ').toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("CDFORNEC"))) << listed.join(u' ').toStdString();

    press(Qt::Key_D, Qt::AltModifier); // "Texto &de"
    ASSERT_EQ(QApplication::focusWidget(), texto);
    press(Qt::Key_End);
    EXPECT_EQ(texto->currentText(), QStringLiteral("Contagem (opcional)"));
    EXPECT_EQ(memSQL->toPlainText(), before.countQueryFor(QStringLiteral("interbase")));
    memSQL->setFocus();
    QTest::keyClick(memSQL, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memSQL, Qt::Key_Return);
    QTest::keyClicks(memSQL, QStringLiteral("-- revisto"));
    press(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([designer] { return !designer->modified(); }))
        << dialogs->texts(QStringLiteral("error")).join(u'\n').toStdString();
    designer->close();

    const Report::Definition saved = Report::load(path);
    EXPECT_EQ(saved.countQueryFor(QStringLiteral("interbase")),
              before.countQueryFor(QStringLiteral("interbase")) + QStringLiteral("\n-- revisto"));
    EXPECT_EQ(saved.queryFor(QStringLiteral("interbase")), before.queryFor(QStringLiteral("interbase")));
    EXPECT_EQ(saved.queryFor(QString()), before.queryFor(QString()));
}

} // namespace
