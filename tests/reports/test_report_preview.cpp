// The preview as users drive it, by keyboard: find over the pages, the keys wherever the focus is,
// the zoom box, the thumbnails, and report windows inside a small screen. A SUP003 run on SQLite
// long enough for several pages; the pages' text as pdftotext reads the PDF is what find must agree with.
#include "ReportFixture.h"
#include "core/SearchText.h"
#include "data/DBGeral.h"
#include "reports/PageSpool.h"
#include "reports/ReportEngine.h"
#include "ui/controls/ScreenFit.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportPreview.h"

#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <climits>

namespace {

// Where the preview's pictures go when SUP_SHOTS names a folder (to look at them).
void shot(QWidget* widget, const char* name)
{
    const QString dir = qEnvironmentVariable("SUP_SHOTS");
    QCoreApplication::processEvents(); // the layouts as the user sees them
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Typed as a user types it, accents too (QTest::keyClicks knows only ASCII).
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), {});
    }
}

class Preview : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Sul Bebidas offers enough products for several pages, one of them with accents.
        QStringList statements;
        for (int i = 1; i <= 110; ++i) {
            const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            const QString name = i == 77 ? QStringLiteral("Açúcar Cristal Orgânico") : QStringLiteral("Suco teste %1").arg(n);
            statements << QStringLiteral("INSERT INTO PRODUTO VALUES ('T%1', '01.02.001.1%1', '%2', 'UN', 'BETO')").arg(n, name)
                       << QStringLiteral("INSERT INTO PRODFORN VALUES ('F003', 'T%1')").arg(n);
        }
        writeRows(statements);
        setDates();
    }

    // The preview of the run, shown and active, its pages also exported to a PDF for their text.
    Report::ReportPreview* open(bool readPages = true)
    {
        Dispatch::guard([&] { ReportActions::preview(*window); });
        auto* preview = window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
        if (!preview)
            return nullptr;
        preview->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(preview));
        if (!readPages)
            return preview;
        const QString path = QDir(outDir()).filePath(QStringLiteral("paginas.pdf"));
        dialogs->saveFileAnswers.push_back(path);
        Dispatch::guard([&] { preview->exportPdf(); });
        pages = pdfText(path).split(u'\f', Qt::SkipEmptyParts);
        return preview;
    }

    // The page of each occurrence of the text in the PDF, accents and letter case ignored.
    std::vector<int> occurrences(const QString& text) const
    {
        std::vector<int> found;
        const QString needle = SearchText::fold(text);
        for (int page = 0; page < pages.size(); ++page) {
            for (const QString& line : pages[page].split(u'\n')) {
                const QString folded = SearchText::fold(line);
                for (qsizetype at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + 1))
                    found.push_back(page);
            }
        }
        return found;
    }

    static QWidget* child(QWidget* preview, const char* name)
    {
        return preview->findChild<QWidget*>(QString::fromLatin1(name));
    }

    QStringList pages;
};

TEST_F(Preview, TheReportRunsOverSeveralPages)
{
    Report::ReportPreview* preview = open();
    ASSERT_NE(preview, nullptr);
    EXPECT_GE(preview->pageCount(), 3);
    EXPECT_EQ(pages.size(), preview->pageCount());
    EXPECT_EQ(occurrences(QStringLiteral("Açúcar Cristal")).size(), 1u);
}

// Find: Ctrl+F, the text typed, Enter; then F3 presses forward and Shift+F3 presses back.
constexpr int kAround = INT_MAX; // as many F3 presses as there are matches: back to the first
struct FindCase
{
    const char* name;
    const char* query;
    int next;     // F3 presses after Enter
    int previous; // Shift+F3 presses after those
    int match;    // the occurrence shown (-1: the last one), or none for kNone
    const char* status;
};
constexpr int kNone = INT_MIN;
const FindCase kFindCases[] = {
    {"AccentsAndLetterCaseIgnored", "ACUCAR cristal organico", 0, 0, 0, ""},
    {"F3GoesToTheNext", "página", 1, 0, 1, ""},
    {"F3PastTheLastWrapsToTheFirst", "página", kAround, 0, 0, "Continuando do início do relatório."},
    {"ShiftF3GoesBack", "página", 2, 1, 1, ""},
    {"ShiftF3BeforeTheFirstWrapsToTheLast", "página", 0, 1, -1, "Continuando do fim do relatório."},
    {"NotFoundSaysSoAndStays", "inexistente xyz", 0, 0, kNone, "Não encontrado: \"inexistente xyz\""},
};

class PreviewFind : public Preview, public ::testing::WithParamInterface<FindCase>
{
};

TEST_P(PreviewFind, ShowsTheMatchOnItsPageInView)
{
    const FindCase& c = GetParam();
    Report::ReportPreview* preview = open();
    ASSERT_NE(preview, nullptr);
    preview->setZoom(2.0); // the page larger than the window: the match must be scrolled to
    const QString query = QString::fromUtf8(c.query);
    const std::vector<int> found = occurrences(query);
    QWidget* page = child(preview, "scrPagina");
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F, Qt::ControlModifier);
    auto* edit = static_cast<QLineEdit*>(child(preview, "edtLocalizar"));
    ASSERT_TRUE(edit->isVisible());
    ASSERT_TRUE(edit->hasFocus());
    type(edit, query);
    QTest::keyClick(edit, Qt::Key_Return);
    const int next = c.next == kAround ? static_cast<int>(found.size()) : c.next;
    for (int i = 0; i < next; ++i)
        QTest::keyClick(edit, Qt::Key_F3);
    for (int i = 0; i < c.previous; ++i)
        QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier);
    shot(preview, c.name);

    EXPECT_EQ(static_cast<QLabel*>(child(preview, "lblLocalizar"))->text(), QString::fromUtf8(c.status));
    if (c.match == kNone) {
        EXPECT_TRUE(found.empty());
        EXPECT_FALSE(preview->match());
        EXPECT_EQ(preview->currentPage(), 0);
        return;
    }
    ASSERT_FALSE(found.empty());
    const int occurrence = c.match < 0 ? static_cast<int>(found.size()) - 1 : c.match;
    const auto match = preview->match();
    ASSERT_TRUE(match);
    EXPECT_EQ(match->page, found[static_cast<size_t>(occurrence)]);
    EXPECT_EQ(preview->currentPage(), match->page);
    // The highlight lies on a text of that page that holds the query.
    bool onText = false;
    for (const Report::PageText& t : preview->spool().texts(match->page))
        onText = onText || (t.rect.contains(match->rect) && SearchText::fold(t.text).contains(SearchText::fold(query)));
    EXPECT_TRUE(onText) << match->rect.x() << "," << match->rect.y();
    auto* scroll = static_cast<QScrollArea*>(page);
    const QRect inView = preview->matchInView();
    EXPECT_FALSE(inView.isEmpty());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
        << inView.x() << "," << inView.y() << " " << inView.width() << "x" << inView.height();
    // From another page the next match is searched from there.
    if (found.back() > match->page) {
        const int later = found.back();
        preview->showPage(later);
        QTest::keyClick(edit, Qt::Key_F3);
        ASSERT_TRUE(preview->match());
        EXPECT_EQ(preview->match()->page, later);
    }
    // Esc closes the bar and the highlight, and gives the keys back to the page.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(child(preview, "pnlLocalizar")->isVisible());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->match());
}

INSTANTIATE_TEST_SUITE_P(Texts, PreviewFind, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys: the same key with the focus on the page, on a tool button, in the zoom box or in the
// thumbnails gives the same page and zoom; the find box keeps its own keys.
struct KeyCase
{
    std::string name;
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page; // expected: 0 first, 1 second, -1 last, -2 the one before the last
    const char* zoom; // the zoom box's text afterwards
};

std::vector<KeyCase> keyCases()
{
    struct Key
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
        const char* zoom;
    };
    // From the second page, at "Página inteira" for the page keys (nothing to scroll) and at 100% for the zoom keys.
    const Key keys[] = {
        {"PageDown", Qt::Key_PageDown, {}, 2, "Página inteira"},
        {"PageUp", Qt::Key_PageUp, {}, 0, "Página inteira"},
        {"Home", Qt::Key_Home, {}, 0, "Página inteira"},
        {"End", Qt::Key_End, {}, -1, "Página inteira"},
        {"CtrlHome", Qt::Key_Home, Qt::ControlModifier, 0, "Página inteira"},
        {"CtrlEnd", Qt::Key_End, Qt::ControlModifier, -1, "Página inteira"},
        {"Plus", Qt::Key_Plus, {}, 1, "125%"},
        {"Minus", Qt::Key_Minus, {}, 1, "75%"},
        {"CtrlEqual", Qt::Key_Equal, Qt::ControlModifier, 1, "125%"},
        {"CtrlMinus", Qt::Key_Minus, Qt::ControlModifier, 1, "75%"},
        {"KeypadPlus", Qt::Key_Plus, Qt::KeypadModifier, 1, "125%"},
    };
    std::vector<KeyCase> cases;
    for (const char* focus : {"scrPagina", "sbtMiniaturas", "sbtImprimir", "cbbZoom", "lvwMiniaturas"})
        for (const Key& k : keys)
            cases.push_back({std::string(k.name) + "_In_" + focus, focus, k.key, k.modifiers, k.page, k.zoom});
    // The find box: its keys edit the text, and the page and zoom stay.
    cases.push_back({"Home_In_edtLocalizar", "edtLocalizar", Qt::Key_Home, {}, 1, "Página inteira"});
    cases.push_back({"End_In_edtLocalizar", "edtLocalizar", Qt::Key_End, {}, 1, "Página inteira"});
    cases.push_back({"Plus_In_edtLocalizar", "edtLocalizar", Qt::Key_Plus, {}, 1, "100%"});
    cases.push_back({"Minus_In_edtLocalizar", "edtLocalizar", Qt::Key_Minus, {}, 1, "100%"});
    return cases;
}

class PreviewKeys : public Preview, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(PreviewKeys, ActOnThePagesWhereverTheFocusIs)
{
    const KeyCase& c = GetParam();
    Report::ReportPreview* preview = open(false);
    ASSERT_NE(preview, nullptr);
    const bool zoomKey = QString::fromUtf8(c.zoom).endsWith(u'%');
    auto* zoomBox = static_cast<QComboBox*>(child(preview, "cbbZoom"));
    zoomBox->setFocus();
    // The zoom chosen as a user does: in the box, by keyboard.
    const int entry = zoomBox->findText(zoomKey ? QStringLiteral("100%") : QStringLiteral("Página inteira"));
    ASSERT_GE(entry, 0);
    while (zoomBox->currentIndex() != entry)
        QTest::keyClick(zoomBox, zoomBox->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(preview->fit(), zoomKey ? Report::ReportPreview::Fit::None : Report::ReportPreview::Fit::Page);
    preview->showPage(1);
    if (QString::fromLatin1(c.focus) == QStringLiteral("lvwMiniaturas"))
        preview->setThumbnailsShown(true);
    QWidget* target = child(preview, c.focus);
    ASSERT_NE(target, nullptr);
    if (target->objectName() == QStringLiteral("edtLocalizar"))
        QTest::keyClick(child(preview, "scrPagina"), Qt::Key_F, Qt::ControlModifier);
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());
    QTest::keyClick(target, c.key, c.modifiers);
    const int n = preview->pageCount();
    EXPECT_EQ(preview->currentPage(), c.page >= 0 ? c.page : n + c.page);
    EXPECT_EQ(zoomBox->currentText(), QString::fromUtf8(c.zoom));
    if (zoomKey) {
        EXPECT_DOUBLE_EQ(preview->zoom(), QString::fromUtf8(c.zoom).chopped(1).toDouble() / 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Focus, PreviewKeys, ::testing::ValuesIn(keyCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(Preview, PageDownScrollsThroughThePageThenGoesOnAndPageUpComesBackToTheBottom)
{
    Report::ReportPreview* preview = open();
    ASSERT_NE(preview, nullptr);
    QWidget* page = child(preview, "scrPagina");
    QScrollBar* bar = static_cast<QScrollArea*>(page)->verticalScrollBar();
    page->setFocus();
    ASSERT_GT(bar->maximum(), 0); // at 100% the paper is taller than the window
    QTest::keyClick(page, Qt::Key_PageDown);
    EXPECT_EQ(preview->currentPage(), 0);
    EXPECT_GT(bar->value(), 0);
    int presses = 1;
    while (preview->currentPage() == 0 && presses < 50) {
        QTest::keyClick(page, Qt::Key_PageDown);
        ++presses;
    }
    EXPECT_EQ(preview->currentPage(), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GT(presses, 1);
    QTest::keyClick(page, Qt::Key_PageUp);
    EXPECT_EQ(preview->currentPage(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(Preview, TheZoomBoxFollowsTheKeysAndTheFitsFollowTheWindow)
{
    Report::ReportPreview* preview = open();
    ASSERT_NE(preview, nullptr);
    auto* zoomBox = static_cast<QComboBox*>(child(preview, "cbbZoom"));
    QWidget* page = child(preview, "scrPagina");
    page->setFocus();
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("100%"));
    QTest::keyClick(page, Qt::Key_Plus);
    QTest::keyClick(page, Qt::Key_Plus);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("150%"));
    QTest::keyClick(page, Qt::Key_Minus);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("125%"));
    // A zoom between the steps shows as itself, and the next step follows it.
    preview->setZoom(1.1);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("110%"));
    QTest::keyClick(page, Qt::Key_Plus);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("125%"));
    EXPECT_EQ(zoomBox->findText(QStringLiteral("110%")), -1);

    auto* scroll = static_cast<QScrollArea*>(page);
    const auto paper = [&] { return scroll->widget()->size(); };
    const auto room = [&] { return scroll->viewport()->size(); };
    zoomBox->setCurrentIndex(zoomBox->findText(QStringLiteral("Ajustar à largura")));
    emit zoomBox->activated(zoomBox->currentIndex());
    EXPECT_EQ(preview->fit(), Report::ReportPreview::Fit::Width);
    EXPECT_LE(paper().width(), room().width());
    EXPECT_GE(paper().width(), room().width() - 40);
    preview->resize(preview->width() - 200, preview->height());
    QCoreApplication::processEvents();
    EXPECT_LE(paper().width(), room().width());
    EXPECT_GE(paper().width(), room().width() - 40);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("Ajustar à largura"));

    zoomBox->setCurrentIndex(zoomBox->findText(QStringLiteral("Página inteira")));
    emit zoomBox->activated(zoomBox->currentIndex());
    EXPECT_LE(paper().height(), room().height());
    EXPECT_LE(paper().width(), room().width());
    preview->resize(preview->width(), preview->height() - 150);
    QCoreApplication::processEvents();
    EXPECT_LE(paper().height(), room().height());
    EXPECT_GE(paper().height(), room().height() - 40);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    shot(preview, "pagina-inteira");
    // A step from a fit goes to the next step above what the fit shows.
    const double fitted = preview->zoom();
    QTest::keyClick(page, Qt::Key_Plus);
    EXPECT_EQ(preview->fit(), Report::ReportPreview::Fit::None);
    EXPECT_GT(preview->zoom(), fitted);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("%1%").arg(qRound(preview->zoom() * 100)));
}

TEST_F(Preview, ThumbnailsFollowThePagesAsTheyAreLaidOutAndGoToThePageChosen)
{
    Report::Definition definition = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    Report::ReportPreview preview(definition);
    preview.show();
    preview.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    QWidget* page = child(&preview, "scrPagina");
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F4);
    ASSERT_TRUE(preview.thumbnailsShown());
    auto* thumbs = static_cast<QListView*>(child(&preview, "lvwMiniaturas"));
    EXPECT_TRUE(thumbs->isVisible());
    EXPECT_TRUE(static_cast<QToolButton*>(child(&preview, "sbtMiniaturas"))->isChecked());
    std::vector<int> seen;
    Report::run(definition, Report::paramsFrom(window->rpddPadrao), DBGeral::connectionName(), preview.spool(),
                [&](qint64, int) {
                    // (the page count's first pass lays pages out without spooling them)
                    const int pages = preview.pageCount();
                    if (pages > 0 && (seen.empty() || seen.back() != pages)) {
                        EXPECT_EQ(thumbs->model()->rowCount(), pages);
                        EXPECT_EQ(thumbs->currentIndex().row(), 0);
                        seen.push_back(pages);
                    }
                });
    ASSERT_GE(preview.pageCount(), 3);
    EXPECT_EQ(thumbs->model()->rowCount(), preview.pageCount());
    EXPECT_GE(seen.size(), 2u); // some while the report was still laid out
    EXPECT_EQ(thumbs->currentIndex().row(), 0);

    // Down to the third and Enter; a click on the second.
    thumbs->setFocus();
    QTest::keyClick(thumbs, Qt::Key_Down);
    QTest::keyClick(thumbs, Qt::Key_Down);
    EXPECT_EQ(preview.currentPage(), 0); // moving in the list only chooses
    QTest::keyClick(thumbs, Qt::Key_Return);
    EXPECT_EQ(preview.currentPage(), 2);
    const QRect second = thumbs->visualRect(thumbs->model()->index(1, 0));
    ASSERT_FALSE(second.isEmpty());
    QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(preview.currentPage(), 1);
    // The page keys move the list's choice with them.
    QTest::keyClick(thumbs, Qt::Key_End);
    EXPECT_EQ(preview.currentPage(), preview.pageCount() - 1);
    EXPECT_EQ(thumbs->currentIndex().row(), preview.pageCount() - 1);
    EXPECT_TRUE(thumbs->viewport()->rect().intersects(thumbs->visualRect(thumbs->currentIndex())));
    QTest::keyClick(thumbs, Qt::Key_Home);
    EXPECT_EQ(thumbs->currentIndex().row(), 0);
    // A thumbnail is the page drawn small: not blank.
    const QImage picture = thumbs->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_FALSE(picture.isNull());
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 2; x < picture.width() - 2; ++x)
            dark += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
    shot(&preview, "miniaturas");
    QTest::keyClick(page, Qt::Key_F4);
    EXPECT_FALSE(thumbs->isVisible());
}

// Windows inside the screen, with room for their titles and contents.
void expectFits(QWidget* window, int contentWidth)
{
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << window->objectName().toStdString() << " " << window->frameGeometry().x() << "," << window->frameGeometry().y()
        << " " << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    // What the screen leaves for the window's inside, its frame and a scaled pixel's rounding off.
    const int room = screen.width() - (window->frameGeometry().width() - window->width()) - 2;
    EXPECT_GE(window->width(), std::min(room, ScreenFit::titleWidth(window))) << window->objectName().toStdString();
    EXPECT_GE(window->width(), std::min(room, contentWidth)) << window->objectName().toStdString();
}

TEST_F(Preview, ThePreviewOpensInsideTheScreenWithItsToolBarWhole)
{
    Report::ReportPreview* preview = open();
    ASSERT_NE(preview, nullptr);
    auto* bar = preview->findChild<QToolBar*>(QStringLiteral("tbrVisualizacao"));
    ASSERT_NE(bar, nullptr);
    expectFits(preview, bar->sizeHint().width());
    QCoreApplication::processEvents();
    // Every tool shows whole; on a screen too narrow for all of them the rest is behind the bar's ">>".
    bool hidden = false;
    for (const char* name : {"sbtPrimeira", "lblPagina", "cbbZoom", "sbtMiniaturas", "sbtImprimir", "sbtExportar"}) {
        QWidget* w = child(preview, name);
        if (!w->isVisible()) {
            hidden = true;
            continue;
        }
        EXPECT_TRUE(preview->rect().contains(QRect(w->mapTo(preview, QPoint(0, 0)), w->size()))) << name;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
    }
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    EXPECT_EQ(hidden, more && more->isVisible());
    EXPECT_EQ(hidden, preview->screen()->availableGeometry().width() < bar->sizeHint().width());
    shot(preview, "visualizacao");
}

TEST_F(Preview, TheDesignerOpensInsideTheScreen)
{
    Dispatch::guard([&] { ReportActions::edit(*window); });
    auto* designer = window->findChild<QWidget*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer));
    auto* editors = designer->findChild<QScrollArea*>(QStringLiteral("scrEditores"));
    ASSERT_NE(editors, nullptr);
    expectFits(designer, editors->widget()->minimumSizeHint().width());
    // Its buttons always in view: the editors scroll where the screen is short.
    auto* close = designer->findChild<QWidget*>(QStringLiteral("btnFechar"));
    EXPECT_TRUE(designer->rect().contains(QRect(close->mapTo(designer, QPoint(0, 0)), close->size())));
    shot(designer, "designer");
    designer->close();
}

TEST_F(Preview, TheSaveAsPromptShowsItsTitleAndTheWholeReportTitle)
{
    // The real prompt, answered by the test once it is up.
    IDialogService* recording = Dialogs::install(nullptr);
    QRect frame, screen;
    int titleNeeded = 0, editWidth = 0, textWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        frame = prompt->frameGeometry();
        screen = prompt->screen()->availableGeometry();
        titleNeeded = ScreenFit::titleWidth(prompt);
        auto* edit = prompt->findChild<QLineEdit*>();
        editWidth = edit->width();
        textWidth = edit->fontMetrics().horizontalAdvance(edit->text());
        shot(prompt, "salvar-como");
        prompt->reject();
    });
    Dispatch::guard([&] { ReportActions::saveAs(*window); });
    Dialogs::install(recording);
    ASSERT_FALSE(frame.isNull()) << "no prompt came up";
    EXPECT_TRUE(screen.contains(frame)) << frame.width() << "x" << frame.height();
    EXPECT_GE(frame.width(), std::min(screen.width(), titleNeeded));
    EXPECT_GT(editWidth, std::min(screen.width() - 60, textWidth));
}

} // namespace
