// The designer's canvas as a user works it: SUP003 opened with Ctrl+E, the supplier's e-mail moved by
// mouse, the product name widened by its edge, one step undone with Ctrl+Z, the live preview showing the
// change with the real rows, saved, and printed through the window. Keys alone do the same; fields come
// from the query's columns; what would break the report is named before saving.
#include "ReportFixture.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "ui/reports/DesignCanvas.h"
#include "ui/reports/LivePreview.h"
#include "ui/reports/ReportDesigner.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

namespace {
using Report::ItemRef;
constexpr double kMm = Report::kUnitsPerMm;

// The first item of the band of that type whose field (or text) is the name.
ItemRef findItem(const Report::Definition& d, Report::BandType type, const QString& name, const QString& group = {})
{
    for (size_t b = 0; b < d.bands.size(); ++b) {
        if (d.bands[b].type != type || (!group.isEmpty() && d.bands[b].group != group))
            continue;
        for (size_t i = 0; i < d.bands[b].items.size(); ++i)
            if (d.bands[b].items[i].name == name || d.bands[b].items[i].text == name)
                return {int(b), int(i)};
    }
    return {};
}

const Report::Item& itemAt(const Report::Definition& d, ItemRef r)
{
    return d.bands.at(size_t(r.band)).items.at(size_t(r.item));
}

// Where a text was printed: the left edge (mm from the paper's corner) of the first word that begins it,
// as pdftotext -bbox reads the PDF; -1 when absent.
double printedLeft(const QString& pdf, const QString& word)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return -1;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>%1</word>").arg(QRegularExpression::escape(word)));
    const auto m = re.match(html);
    return m.hasMatch() ? m.captured(1).toDouble() * 25.4 / 72 : -1;
}

// Where a text begins on the live preview's page (mm from the paper's corner); -1 when absent.
double previewLeft(Report::LivePreview& preview, const QString& start)
{
    for (const Report::PageText& t : preview.texts())
        if (t.text.startsWith(start))
            return t.rect.left() / kMm;
    return -1;
}

class CanvasDesigner : public ReportFixture
{
protected:
    // The designer opened by Ctrl+E, at its real size.
    Report::ReportDesigner* openDesigner()
    {
        Report::ReportDesigner* designer = ReportFixture::openDesigner();
        if (!designer)
            return nullptr;
        // Real size: the steps below are in millimetres on the screen.
        auto* zoom = designer->findChild<QComboBox*>(QStringLiteral("cbbZoom"));
        zoom->setCurrentIndex(zoom->findData(1.0));
        return designer;
    }
    static bool previewReady(Report::ReportDesigner* d)
    {
        return QTest::qWaitFor([d] { return !d->livePreview().busy(); }, 30000);
    }
    // A point of an item on the view's viewport: (0,0) its top-left corner, (1,1) its bottom-right.
    static QPoint on(Report::ReportDesigner* d, ItemRef item, double fx, double fy)
    {
        Report::DesignCanvas& c = d->canvas();
        const QRectF r = c.itemRect(item);
        c.ensureVisible(r, 30, 30);
        return c.mapFromScene(QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()));
    }
    // A mouse drag on the canvas as a hand makes it: press, a few moves, release.
    static void drag(Report::ReportDesigner* d, QPoint from, QPoint to)
    {
        QWidget* vp = d->canvas().viewport();
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
        for (int k = 1; k <= 4; ++k) {
            const QPoint at = from + (to - from) * k / 4;
            QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
        QCoreApplication::processEvents();
    }
    static int px(Report::ReportDesigner* d, double mm) { return int(std::lround(mm * kMm * d->canvas().transform().m11())); }
    static QString undoText(Report::ReportDesigner* d)
    {
        return d->findChild<QAction*>(QStringLiteral("actDesfazer"))->text();
    }
    static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w, k, m); }
};

TEST_F(CanvasDesigner, MoveTheEmailWidenTheProductUndoOneStepPreviewSaveAndPrint)
{
    const QString path = reportDir() + QStringLiteral("/SUP003.xml");
    const Report::Definition original = Report::load(path);
    setDates();
    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    ASSERT_TRUE(previewReady(designer));
    EXPECT_TRUE(designer->livePreview().status().startsWith(QStringLiteral("Primeira página"))) << designer->livePreview().status().toStdString();
    const double emailBefore = previewLeft(designer->livePreview(), QStringLiteral("E-mail: "));
    EXPECT_NEAR(emailBefore, 10 + 105, 0.2); // margin and place, as the file says

    const ItemRef email = findItem(designer->definition(), Report::BandType::GroupHeader, QStringLiteral("DSEMAIL"));
    const ItemRef product = findItem(designer->definition(), Report::BandType::Detail, QStringLiteral("NMPRODUTO"));
    ASSERT_GE(email.band, 0);
    ASSERT_GE(product.band, 0);

    // The e-mail, taken by the mouse, 5 mm to the left: nearer its phone.
    const QPoint grip = on(designer, email, 0.5, 0.5);
    QTest::mouseClick(designer->canvas().viewport(), Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_EQ(designer->canvas().selection(), std::vector<ItemRef>{email});
    EXPECT_TRUE(designer->findChild<QLabel*>(QStringLiteral("lblSelecao"))->text().startsWith(QStringLiteral("campo DSEMAIL")));
    drag(designer, grip, grip - QPoint(px(designer, 5), 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemAt(designer->definition(), email).x < 104.9; }));
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), email).x, 100);
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), email).y, 6);
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer mover campo DSEMAIL"));

    // The product name widened by its right edge, 10 mm.
    QTest::mouseClick(designer->canvas().viewport(), Qt::LeftButton, Qt::NoModifier, on(designer, product, 0.5, 0.5));
    const QPoint edge = on(designer, product, 1, 0.5) - QPoint(1, 0);
    drag(designer, edge, edge + QPoint(px(designer, 10), 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemAt(designer->definition(), product).width > 59.5; }));
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), product).width, 69); // by whole steps of the 2.5 mm grid
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer redimensionar campo NMPRODUTO"));

    // One step back, by Ctrl+Z on the page: the width is undone, the move stays.
    designer->canvas().setFocus();
    key(designer->canvas().viewport(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), product).width, 59);
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), email).x, 100);
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer mover campo DSEMAIL"));
    EXPECT_EQ(designer->findChild<QAction*>(QStringLiteral("actRefazer"))->text(),
              QStringLiteral("Refazer redimensionar campo NMPRODUTO"));

    // The live preview lays the real rows out again, the e-mail where it now is.
    ASSERT_TRUE(previewReady(designer));
    EXPECT_NEAR(previewLeft(designer->livePreview(), QStringLiteral("E-mail: ")), 10 + 100, 0.2);
    EXPECT_GT(designer->livePreview().rows(), 0);

    // Saved by Alt+S: the file holds the move and nothing else changed.
    ASSERT_TRUE(designer->modified());
    key(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([designer] { return !designer->modified(); }))
        << dialogs->texts().join(u'\n').toStdString();
    Report::Definition expected = original;
    expected.bands[size_t(email.band)].items[size_t(email.item)].x = 100;
    EXPECT_EQ(Report::serialize(Report::load(path)), Report::serialize(expected));
    designer->close();

    // Printed from the window with Ctrl+P: the e-mail prints where it was put.
    const QString pdf = QDir(outDir()).filePath(QStringLiteral("novo-layout.pdf"));
    dialogs->printerAnswers.push_back([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->depDataIni->setFocus();
    key(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pdf); }, 60000)) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_NEAR(printedLeft(pdf, QStringLiteral("E-mail:")), 10 + 100, 0.3);
}

TEST_F(CanvasDesigner, KeysAloneMoveDeleteCopyPasteAndUndoAndWhatLeavesThePageIsNamed)
{
    const QString path = reportDir() + QStringLiteral("/SUP003.xml");
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("trvFaixas"));
    tree->setFocus();
    QTest::keyClicks(tree, QStringLiteral("Campo: DSEMAIL"));
    ASSERT_TRUE(tree->currentItem() && tree->currentItem()->text(0) == QStringLiteral("Campo: DSEMAIL"));
    const ItemRef email = findItem(designer->definition(), Report::BandType::GroupHeader, QStringLiteral("DSEMAIL"));
    EXPECT_EQ(designer->canvas().selection(), std::vector<ItemRef>{email}); // the canvas follows the tree

    key(tree, Qt::Key_F6); // to the page
    QWidget* page = QApplication::focusWidget();
    ASSERT_EQ(page, &designer->canvas());
    struct Step
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double x, width;
    };
    const Step steps[] = {
        {"Left: a tenth", Qt::Key_Left, Qt::NoModifier, 104.9, 85},
        {"Shift+Left: a millimetre", Qt::Key_Left, Qt::ShiftModifier, 103.9, 85},
        {"Ctrl+Left: the grid", Qt::Key_Left, Qt::ControlModifier, 101.4, 85},
        {"Alt+Right: a millimetre wider", Qt::Key_Right, Qt::AltModifier, 101.4, 86},
        {"Alt+Shift+Right: a tenth wider", Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, 101.4, 86.1},
    };
    for (const Step& s : steps) {
        key(page, s.key, s.modifiers);
        EXPECT_NEAR(itemAt(designer->definition(), email).x, s.x, 1e-9) << s.name;
        EXPECT_NEAR(itemAt(designer->definition(), email).width, s.width, 1e-9) << s.name;
    }
    // The moves in a row are one step, the resizes another.
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer redimensionar campo DSEMAIL"));
    key(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer mover campo DSEMAIL"));
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), email).width, 85);
    key(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), email).x, 105);
    EXPECT_FALSE(designer->modified());

    // Off the page by Shift+Right: named at once, and the save refused with the same words.
    key(page, Qt::Key_Right, Qt::ShiftModifier);
    const auto* problems = designer->findChild<QListWidget*>(QStringLiteral("lstProblemas"));
    ASSERT_GE(problems->count(), 1);
    EXPECT_EQ(problems->item(0)->text(),
              QStringLiteral("campo DSEMAIL (Cabeçalho do grupo (fornecedor)) ultrapassa a largura útil da página: vai de 106 a "
                             "191 mm, e a largura útil é de 190 mm."));
    key(page, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(dialogs->texts(QStringLiteral("error")).front().contains(problems->item(0)->text()));
    EXPECT_TRUE(designer->modified());
    key(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("Nenhum problema encontrado."));

    // Delete, then back; copy and paste beside it, selected.
    const size_t items = designer->definition().bands[size_t(email.band)].items.size();
    key(page, Qt::Key_Delete);
    EXPECT_EQ(designer->definition().bands[size_t(email.band)].items.size(), items - 1);
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer excluir campo DSEMAIL"));
    key(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(designer->definition().bands[size_t(email.band)].items.size(), items);
    designer->canvas().select({email});
    key(page, Qt::Key_C, Qt::ControlModifier);
    key(page, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(designer->definition().bands[size_t(email.band)].items.size(), items + 1);
    const Report::Item& pasted = designer->definition().bands[size_t(email.band)].items.back();
    EXPECT_EQ(pasted.name, QStringLiteral("DSEMAIL"));
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer colar campo DSEMAIL"));
    EXPECT_EQ(designer->canvas().selection(), (std::vector<ItemRef>{{email.band, int(items)}}));
    key(page, Qt::Key_Z, Qt::ControlModifier);

    // Nothing was saved: the file is as it was.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    dialogs->confirmAnswers.push_back(true); // leave without saving
    designer->close();
}

TEST_F(CanvasDesigner, FieldsComeFromTheQuerysColumnsAndOneItDoesNotReturnIsNamed)
{
    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    ASSERT_TRUE(previewReady(designer));
    auto* columns = designer->findChild<QListWidget*>(QStringLiteral("lstCampos"));
    ASSERT_FALSE(columns->findItems(QStringLiteral("NMREGIAO"), Qt::MatchExactly).isEmpty());

    // Dropped on the summary band: the field lands where it is dropped.
    const int summary = findItem(designer->definition(), Report::BandType::Summary, QStringLiteral("Total de itens solicitados: ")).band;
    ASSERT_GE(summary, 0);
    Report::DesignCanvas& canvas = designer->canvas();
    const QRectF band = canvas.bandRect(summary);
    canvas.ensureVisible(band);
    const QPoint at = canvas.mapFromScene(band.topLeft() + QPointF(20 * kMm, 2 * kMm));
    auto* data = new QMimeData;
    data->setData(Report::DesignCanvas::fieldMimeType(), QByteArrayLiteral("NMREGIAO"));
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.viewport(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return designer->definition().bands[size_t(summary)].items.size() == 3; }));
    const Report::Item& dropped = designer->definition().bands[size_t(summary)].items.back();
    EXPECT_EQ(dropped.name, QStringLiteral("NMREGIAO"));
    EXPECT_NEAR(dropped.x, 20, 1.3); // the grid's nearest step
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer incluir campo NMREGIAO"));
    delete data;
    // What another program drops is no column's name: refused, nothing added.
    auto* foreign = new QMimeData;
    foreign->setData(Report::DesignCanvas::fieldMimeType(), QByteArrayLiteral("X') OR 1=1 --"));
    QDropEvent hostile(at, Qt::CopyAction, foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.viewport(), &hostile);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hostile.isAccepted());
    EXPECT_EQ(designer->definition().bands[size_t(summary)].items.size(), 3u);
    delete foreign;

    // By keys: Enter on a column adds it to the band chosen.
    columns->setFocus();
    columns->setCurrentItem(columns->findItems(QStringLiteral("SGUNIDADE"), Qt::MatchExactly).front());
    key(columns, Qt::Key_Return);
    EXPECT_EQ(designer->definition().bands[size_t(summary)].items.back().name, QStringLiteral("SGUNIDADE"));

    // A name the query does not return, typed in the properties: named, and the save asks first.
    auto* name = designer->findChild<QLineEdit*>(QStringLiteral("edtNome"));
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("NMINEXISTENTE"));
    const auto* problems = designer->findChild<QListWidget*>(QStringLiteral("lstProblemas"));
    EXPECT_FALSE(problems->findItems(QStringLiteral("O campo NMINEXISTENTE de Resumo não é devolvido pela consulta."),
                                     Qt::MatchExactly).isEmpty());
    const QString path = reportDir() + QStringLiteral("/SUP003.xml");
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    dialogs->confirmAnswers.push_back(false);
    key(name, Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->texts(QStringLiteral("confirm")).isEmpty(); }));
    EXPECT_TRUE(dialogs->texts(QStringLiteral("confirm")).front().startsWith(
        QStringLiteral("O campo NMINEXISTENTE de Resumo não é devolvido pela consulta.")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The live preview says what the run says of it.
    ASSERT_TRUE(previewReady(designer));
    EXPECT_TRUE(designer->livePreview().status().contains(QStringLiteral("NMINEXISTENTE"))) << designer->livePreview().status().toStdString();
    dialogs->confirmAnswers.push_back(true);
    designer->close();
}

TEST_F(CanvasDesigner, ABandsHeightFollowsItsBottomEdgeAndAlignTakesTheLastChosen)
{
    Report::ReportDesigner* designer = openDesigner();
    ASSERT_NE(designer, nullptr);
    Report::DesignCanvas& canvas = designer->canvas();
    const int detail = findItem(designer->definition(), Report::BandType::Detail, QStringLiteral("CDARVPROD")).band;
    const QRectF band = canvas.bandRect(detail);
    canvas.ensureVisible(band);
    // The bottom edge, away from the band's items, taken down 5 mm.
    const QPoint edge = canvas.mapFromScene(QPointF(band.left() + 140 * kMm, band.bottom()));
    drag(designer, edge, edge + QPoint(0, px(designer, 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return designer->definition().bands[size_t(detail)].height > 6.5; }));
    EXPECT_DOUBLE_EQ(designer->definition().bands[size_t(detail)].height, 11);
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer alterar a altura da faixa Detalhe"));

    // Two items, the unit chosen last with Ctrl: aligned to its top, the same width.
    const ItemRef code = findItem(designer->definition(), Report::BandType::Detail, QStringLiteral("CDARVPROD"));
    const ItemRef unit = findItem(designer->definition(), Report::BandType::Detail, QStringLiteral("SGUNIDADE"));
    // The unit 2 mm lower first, by keys.
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, Qt::NoModifier, on(designer, unit, 0.5, 0.5));
    key(canvas.viewport(), Qt::Key_Down, Qt::ShiftModifier);
    key(canvas.viewport(), Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_DOUBLE_EQ(itemAt(designer->definition(), unit).y, 2.5);
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, Qt::NoModifier, on(designer, code, 0.5, 0.5));
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, Qt::ControlModifier, on(designer, unit, 0.5, 0.5));
    ASSERT_EQ(canvas.selection().size(), 2u);
    for (const char* text : {"Pelo &topo", "Mesma &largura"})
        for (QAction* a : designer->findChildren<QAction*>())
            if (a->text() == QString::fromUtf8(text))
                a->trigger();
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), code).y, 2.5);
    EXPECT_DOUBLE_EQ(itemAt(designer->definition(), code).width, 11);
    EXPECT_EQ(undoText(designer), QStringLiteral("Desfazer igualar a largura 2 itens"));
    dialogs->confirmAnswers.push_back(true);
    designer->close();
}
} // namespace
