// The host as a keyboard and assistive-technology user meets it: the real main window, the real package
// and the demo database; every function reached by keys only, unique mnemonics, the help viewer at the
// screen's section, named controls and readable text.
#include "TfrmPedColPrecReg.h"
#include "DemoData.h"
#include "HelpViewer.h"
#include "MainWindow.h"
#include "RecordingDialogs.h"
#include "data/DBGeral.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/reports/ReportPreview.h"
#include "core/FilterVariants.h"
#include "core/ListFormat.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

namespace {

// Reads the first column of the first row through the application's own connection. A failed query
// or an empty result is reported without stopping the test, and the value is then an empty string.
// MIN or MAX over no rows is different: it gives one row holding NULL, so the result is empty and
// nothing is reported.
QString firstValue(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
    EXPECT_TRUE(q.exec(sql) && q.next()) << sql.toStdString();
    return q.value(0).toString();
}

// Null when no widget of the application has the keyboard focus.
QWidget* focus()
{
    return QApplication::focusWidget();
}

// Climbs from the focused widget to the nearest ancestor with an object name, so an unnamed inner
// part answers with the name of the control around it. The result is empty when nothing is focused
// or no ancestor is named.
QString focusName()
{
    QWidget* w = focus();
    for (; w && w->objectName().isEmpty(); w = w->parentWidget()) {
    }
    return w ? w->objectName() : QString();
}

// A key as the user presses it: to the open popup (a menu, the calendar), else the focused widget.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // An open popup takes the keyboard before the window beneath it, and inside it the widget that
    // holds its focus, such as the day grid of a calendar, must get the key.
    QWidget* target = QApplication::activePopupWidget();
    if (target && target->focusWidget())
        target = target->focusWidget();
    // With no popup the key goes to the focused widget, or to the active window when nothing is
    // focused.
    if (!target)
        target = focus() ? focus() : QApplication::activeWindow();
    // A fatal assertion in a helper leaves the helper alone; the calling test goes on to its next
    // line.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(key), modifiers);
    // Events that the key posted are handled here, so the caller can check the effect at once.
    QApplication::processEvents();
}

// Sends the whole text to the widget focused at the start. Unlike press() it looks for no popup
// and does not follow the focus if it moves midway.
void type(const QString& text)
{
    QTest::keyClicks(focus(), text);
}

// Tab until the control has the focus, as a user would; fails after a round through the window.
void tabTo(const QString& name)
{
    // With the focus already on the control no key is sent. The bound of 40 ends a walk that never
    // meets the name, and the assertion below then shows where the focus stopped.
    for (int i = 0; i < 40 && focusName() != name; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), name);
}

// The mnemonic letter of a caption, if it has one ("&&" is a plain ampersand).
QChar mnemonic(const QString& text)
{
    // The bound keeps text[i + 1] in range, so a lone ampersand at the end counts as no mnemonic.
    // In "A && &B" the pair at 2 and 3 is skipped as one, and the ampersand at 5 gives 'b'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'&') {
            if (text[i + 1] != u'&')
                return text[i + 1].toLower();
            ++i;
        }
    // A null QChar stands for "no mnemonic"; callers test it with isNull().
    return {};
}

// Alt+letter owners in one window: menu bar titles, labels with a buddy, buttons and group titles.
std::map<QChar, QStringList> windowMnemonics(QWidget* window)
{
    // Keys are in lower case because mnemonic() lowers them, so "&Salvar" and "&salvar" meet under
    // the same letter. A list longer than one is a clash.
    std::map<QChar, QStringList> owners;
    const auto add = [&](const QString& text) {
        if (const QChar m = mnemonic(text); !m.isNull())
            owners[m] << text;
    };
    // findChildren walks the whole tree below the window, hidden widgets included, so a control
    // that is hidden now still holds its letter. Of the menus, only the titles on the bar count
    // here, since the letters inside a menu work while it is open.
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (QAction* a : bar->actions())
            add(a->text());
    // A label without a buddy has no control to pass the focus to, so an ampersand in it claims no
    // letter.
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy())
            add(l->text());
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        add(b->text());
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        add(g->title());
    return owners;
}

// Checks two separate scopes: the Alt+letter owners of the window together, then the items of each
// menu among themselves. The failures are not fatal, so one run lists the clashes found in both.
void expectUniqueMnemonics(QWidget* window)
{
    for (const auto& [letter, texts] : windowMnemonics(window))
        EXPECT_EQ(texts.size(), 1) << window->objectName().toStdString() << ": Alt+"
                                   << QString(letter).toStdString() << " in "
                                   << texts.join(QStringLiteral(" | ")).toStdString();
    // The map starts anew for each menu: the same letter may serve in two menus, but not twice in
    // one.
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        std::map<QChar, QStringList> items;
        for (QAction* a : menu->actions())
            if (const QChar m = mnemonic(a->text()); !m.isNull())
                items[m] << a->text();
        for (const auto& [letter, texts] : items)
            EXPECT_EQ(texts.size(), 1) << "menu " << menu->title().toStdString() << ": "
                                       << texts.join(QStringLiteral(" | ")).toStdString();
    }
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white: each channel is made
// linear, then weighted. For white the channels are 1 and the weights add up to 0.2126 + 0.7152 +
// 0.0722 = 1.
double luminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top whichever argument it is, so the order does not matter. The ratio
// runs from 1 for equal colours to (1 + 0.05) / (0 + 0.05) = 21 for black and white.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a widget paints its text in and on, by the palette roles the style uses for it.
struct TextColours
{
    QColor text, background;
};
// Answers from the palette alone and does not look at painted pixels, so it holds as far as the
// style follows these roles. The first class that matches decides.
TextColours coloursOf(const QWidget* w)
{
    const QPalette p = w->palette();
    // A disabled control is judged by its disabled colours, which are often paler than the active
    // ones.
    const QPalette::ColorGroup group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
    // Widgets that paint no background of their own show their parent's window colour.
    const QColor behind = w->parentWidget() ? w->parentWidget()->palette().color(group, QPalette::Window)
                                            : p.color(group, QPalette::Window);
    // Edits and spin boxes fill their own field, so their text is set against Base and not against
    // the parent.
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return {p.color(group, QPalette::Text), p.color(group, QPalette::Base)};
    if (qobject_cast<const QComboBox*>(w))
        return {p.color(group, QPalette::ButtonText), p.color(group, QPalette::Button)};
    // The remaining kinds, labels, radio buttons and group titles among them, are taken as text
    // standing directly on the parent's window colour.
    return {p.color(group, QPalette::WindowText), behind};
}

// Gives each test its own temporary folder, settings, demo database and visible main window. Tests
// press keys on the real window, queue answers in dialogs before the key that will ask for them,
// and afterwards read what dialogs recorded.
class KeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString reports = dir.filePath(QStringLiteral("reports"));
        QDir().mkpath(reports);
        // The host is pointed at a copy of the report in the temporary folder, not at the file in
        // the source tree.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"),
                                reports + QStringLiteral("/SUP003.xml")));
        const QString ini = dir.filePath(QStringLiteral("suphost.ini"));
        {
            // The block ends the QSettings object, which writes its values to the file, before
            // HostSettings::load reads that file.
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
            s.setValue(QStringLiteral("reports/folder"), reports);
            s.setValue(QStringLiteral("database/driver"), QStringLiteral("sqlite"));
            s.setValue(QStringLiteral("database/database"), dir.filePath(QStringLiteral("demo.sqlite")));
            s.setValue(QStringLiteral("session/branch"), QStringLiteral("0001"));
            s.setValue(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999"));
        }
        settings = HostSettings::load(ini);
        settings.applySession();
        DemoOptions options;
        options.products = 300;
        // The order matters: the demo data is created first, the connection is opened on it next,
        // and the window comes last because building it already reads from the database.
        DemoData::create(settings.database, options);
        DBGeral::open(settings.database);
        window = std::make_unique<MainWindow>(settings);
        window->show();
        window->activateWindow();
        // Focus and shortcuts follow the active window, so a key pressed before the activation
        // could miss its control.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window goes first so that nothing in it outlives the connection. This also runs when
        // SetUp stopped early; resetting an empty pointer then does nothing.
        window.reset();
        DBGeral::close();
    }

    QList<QMdiSubWindow*> screens() const { return window->mdiArea()->subWindowList(); }
    // Null when no screen is active or when the active one is of another class, as the plain
    // widget in the Ctrl+F6 test is.
    TfrmPedColPrecReg* form() const
    {
        QMdiSubWindow* sub = window->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TfrmPedColPrecReg*>(sub->widget()) : nullptr;
    }
    // The screen opened from the Telas menu by keys: Alt+T, then its number.
    TfrmPedColPrecReg* openByMenu()
    {
        press(Qt::Key_T, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // This helper returns a value, so it cannot use the fatal ASSERT macros; it reports the
        // failure and returns null, which callers check.
        EXPECT_NE(menu, nullptr) << "Alt+T opens the Telas menu";
        if (!menu)
            return nullptr;
        EXPECT_EQ(menu->title(), QStringLiteral("&Telas"));
        // The menu is still the active popup, so press() delivers the digit to it and not to the
        // window.
        press(Qt::Key_1);
        TfrmPedColPrecReg* w = form();
        EXPECT_NE(w, nullptr);
        if (w) {
            // Opening goes on after the key returns: the wait runs the event loop until
            // primAtivacao() turns false, so the caller does not act on a half-opened screen.
            EXPECT_TRUE(QTest::qWaitFor([w] { return !w->primAtivacao(); }));
        }
        return w;
    }
    // Finds a visible top-level window by its object name. One that is closed but not yet deleted
    // counts as absent, and a match of another class gives null.
    template <class T> T* window_(const char* name) const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QLatin1String(name))
                return qobject_cast<T*>(top);
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the objects
    // that use files in it.
    QTemporaryDir dir;
    HostSettings settings;
    RecordingDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// One continuous session in which the steps build on each other: the filters set at the start
// decide what the print and the preview later show, and each part must hand the focus back for the
// next key to land.
TEST_F(KeysTest, EveryFunctionByKeysOnly)
{
    // A region and a buyer that the report has rows for: an active supplier's offer.
    const QString offer = QStringLiteral(" FROM PRODFORN PF JOIN FORNECEDOR F ON F.CDFORNEC = PF.CDFORNEC "
                                         "JOIN PRODUTO P ON P.CDPRODUTO = PF.CDPRODUTO "
                                         "WHERE F.IDATIVO = 'S' AND P.CDCOMPRADOR IS NOT NULL");
    // The buyer is looked up within the region already chosen. Picked independently, the two could
    // have no offer in common and the report would have no rows.
    const QString region = firstValue(QStringLiteral("SELECT MIN(F.CDREGIAO)") + offer);
    const QString buyer = firstValue(QStringLiteral("SELECT MIN(P.CDCOMPRADOR)") + offer +
                                     QStringLiteral(" AND F.CDREGIAO = '%1'").arg(region));
    // The lowest and the highest code make a product range that leaves none out, so it does not
    // narrow the report further.
    const QString firstProduct = firstValue(QStringLiteral("SELECT MIN(CDARVPROD) FROM PRODUTO"));
    const QString lastProduct = firstValue(QStringLiteral("SELECT MAX(CDARVPROD) FROM PRODUTO"));
    // Builds a scripted lookup answer that takes the row whose CDARVPROD equals the code.
    const auto pickProduct = [](const QString& code) {
        return RecordingDialogs::pickRow(QStringLiteral("CDARVPROD"), code);
    };

    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isAncestorOf(focus())) << focusName().toStdString();

    // Regions and buyers: the arrow picks "Lista", F9 the codes.
    tabTo(QStringLiteral("rbtTodosRegi"));
    // In a group of radio buttons an arrow key both moves the focus and checks the next button, so
    // no Space is needed.
    press(Qt::Key_Down);
    EXPECT_TRUE(w->rbtListaRegi->isChecked());
    // The answer is queued before the key, because the list is asked for while press() is still
    // running.
    dialogs.pickListAnswers.push_back(ListFormat::encode({region}));
    press(Qt::Key_F9);
    EXPECT_EQ(w->listaRegi(), ListFormat::encode({region}));
    tabTo(QStringLiteral("rbtTodosComp"));
    press(Qt::Key_Down);
    EXPECT_TRUE(w->rbtListaComp->isChecked());
    dialogs.pickListAnswers.push_back(ListFormat::encode({buyer}));
    press(Qt::Key_F9);
    EXPECT_EQ(w->listaComp(), ListFormat::encode({buyer}));

    // Validity: a typed date, then the calendar by F4 and by Alt+Down, taken with Enter.
    tabTo(QStringLiteral("depDataIni"));
    // Only the digits are typed; the slashes come from the edit. Tab leaves the field before its
    // text and the week are read.
    type(QStringLiteral("01032024"));
    press(Qt::Key_Tab);
    EXPECT_EQ(w->depDataIni->Text(), QStringLiteral("01/03/2024"));
    // The week follows from the date: 1 January 2024 was a Monday and 1 March is day 61, so (61 -
    // 1) / 7 gives 8 full weeks before it and the date falls in week 9.
    EXPECT_EQ(w->speDataIni->Value(), 9);
    tabTo(QStringLiteral("depDataFin"));
    press(Qt::Key_F4);
    ASSERT_NE(qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget()), nullptr)
        << "F4 opens the calendar";
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Esc closes the calendar, not the window";
    // Esc also closes a screen, as the end of this test shows, so the count proves that the
    // calendar alone took the key.
    ASSERT_EQ(screens().size(), 1);
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget()), nullptr);
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // No date was typed into this field, so Enter takes the day the calendar opens on, which is
    // today.
    EXPECT_EQ(w->depDataFin->Text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(focusName(), QStringLiteral("depDataFin")) << "the keyboard is back in the date";

    // Ordering: the arrow chooses by level, which takes the focus to the level box.
    tabTo(QStringLiteral("rbtCodigo"));
    press(Qt::Key_Down);
    EXPECT_TRUE(w->rbtAlfaNiv->isChecked());
    EXPECT_EQ(focusName(), QStringLiteral("speNivel")) << "as a click on it does";
    // The focus has jumped to the level box, so Up steps the number there instead of moving back
    // through the radio buttons.
    press(Qt::Key_Up);
    EXPECT_EQ(w->speNivel->Value(), 1);

    // Products: the lookup from the code edits, by F9 and by Alt+Down.
    tabTo(QStringLiteral("medCdProdutoIni"));
    dialogs.lookupAnswers.push_back(pickProduct(firstProduct));
    press(Qt::Key_F9);
    EXPECT_EQ(w->medCdProdutoIni->Text(), firstProduct);
    // The name is filled in from the chosen row along with the code.
    EXPECT_FALSE(w->edtNmProdutoIni->Text().isEmpty());
    tabTo(QStringLiteral("medCdProdutoFin"));
    dialogs.lookupAnswers.push_back(pickProduct(lastProduct));
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(w->medCdProdutoFin->Text(), lastProduct);
    // Two entries show that both keys, F9 and Alt+Down, asked for the product lookup.
    EXPECT_EQ(dialogs.texts(QStringLiteral("lookup")),
              (QStringList{QStringLiteral("Produto"), QStringLiteral("Produto")}));

    // The four commands; preview and designer close with Esc and give the focus back.
    const QString pdf = dir.filePath(QStringLiteral("saida.pdf"));
    // The answer stands in for the printer dialog: it gets the QPrinter, redirects it to a PDF
    // file and returns true, as accepting the dialog would.
    dialogs.printerAnswers.push_back([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(pdf)) << dialogs.texts().join(u'\n').toStdString();
    // A file that merely exists could be empty; the size asks for real content.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")), QStringList{});

    press(Qt::Key_I, Qt::ControlModifier);
    auto* preview = w->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    // The preview need not be visible as soon as the key returns, and it must be the active window
    // before Esc is sent to it.
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->isVisible(); }));
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    expectUniqueMnemonics(preview);
    QTest::keyClick(preview, Qt::Key_Escape);
    // The preview is looked up again by name on each poll. Closing may delete it, and the pointer
    // taken above would then dangle.
    EXPECT_TRUE(QTest::qWaitFor([w] {
        auto* p = w->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
        return !p || !p->isVisible();
    }));
    // The main window must be active again, or the next shortcut would have no focused control of
    // the screen to start from.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Answers the request for a title that Ctrl+S makes.
    dialogs.textAnswers.push_back(QStringLiteral("Coleta pelo teclado"));
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w->chosenTitle(), QStringLiteral("Coleta pelo teclado"));

    press(Qt::Key_E, Qt::ControlModifier);
    auto* designer = w->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([designer] { return designer->isVisible(); }));
    designer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(designer));
    expectUniqueMnemonics(designer);
    // The key goes to the control that has the focus, as a user's would, and to the designer
    // itself when none has.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : designer, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([w] {
        auto* d = w->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
        return !d || !d->isVisible();
    }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    w->medCdProdutoFin->setFocus(); // where the user left it before the designer

    // Help: F1, find by Ctrl+F and F3, Esc closes it.
    press(Qt::Key_F1);
    auto* help = window_<HelpViewer>("frmAjuda");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    // The section is polled because the viewer may scroll to it after it is shown.
    EXPECT_TRUE(QTest::qWaitFor([help] {
        return help->sectionShown() == QStringLiteral("a-tela-sup00300--pedido-de-coleta-por-região");
    })) << help->sectionShown().toStdString();
    QTest::keyClick(help, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), help->searchBox());
    QTest::keyClicks(help->searchBox(), QStringLiteral("F9"));
    // The search runs as the text is typed, with no Enter: the browser has already selected a
    // match.
    EXPECT_EQ(help->browser()->textCursor().selectedText(), QStringLiteral("F9"));
    // The position of the first match is kept so that F3 can be shown to move further down the
    // guide and not to find the same place again.
    const int first = help->browser()->textCursor().position();
    QTest::keyClick(help->searchBox(), Qt::Key_F3);
    EXPECT_GT(help->browser()->textCursor().position(), first) << "F3 finds the next one";
    QTest::keyClick(help->searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window_<HelpViewer>("frmAjuda") == nullptr; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    w->medCdProdutoFin->setFocus();

    // The Janelas menu lists the open screen and activates it.
    press(Qt::Key_J, Qt::AltModifier);
    auto* windows = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(windows, window->windowsMenu());
    // The entries for open screens are the checkable ones, which sets them apart from the menu's
    // other commands.
    QStringList listed;
    for (QAction* a : windows->actions())
        if (a->isCheckable())
            listed << a->text();
    EXPECT_EQ(listed, QStringList{QStringLiteral("&1 Pedido de Coleta por Região")});
    press(Qt::Key_1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(form(), w);

    // Closing: Ctrl+W; the screen-code box (Alt+E) and Ctrl+F4; the menu and Esc.
    QPointer<TfrmPedColPrecReg> gone = w;
    // The guarded pointer turns null when the screen is really deleted, which may take later turns
    // of the event loop. From here on w must not be used.
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    EXPECT_TRUE(screens().isEmpty());
    // The flag must be down once the screen is gone.
    EXPECT_FALSE(boStCriado);

    press(Qt::Key_E, Qt::AltModifier);
    ASSERT_EQ(focusName(), QStringLiteral("screenCode"));
    type(QStringLiteral("SUP00300"));
    press(Qt::Key_Return);
    ASSERT_EQ(screens().size(), 1);
    gone = form();
    // The first half of the condition guards against form() having returned null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone && !gone->primAtivacao(); }));
    // The focus is put inside the screen so that Ctrl+F4 starts from one of its controls.
    gone->medCdProdutoIni->setFocus();
    press(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));

    gone = openByMenu();
    ASSERT_FALSE(gone.isNull());
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    EXPECT_TRUE(screens().isEmpty());

    EXPECT_EQ(dialogs.texts(QStringLiteral("error")), QStringList{});
    // An answer left in a queue means that a dialog the test counted on never opened, even if the
    // other checks passed.
    EXPECT_TRUE(dialogs.pickListAnswers.empty() && dialogs.lookupAnswers.empty() &&
                dialogs.printerAnswers.empty() && dialogs.textAnswers.empty())
        << "every scripted answer was asked for";
}

// Opened from the menu, the screen's first filter has the focus: the first key typed acts on it.
TEST_F(KeysTest, TheScreenOpensWithTheFocusOnItsFirstFilter)
{
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    QApplication::processEvents(); // the user's next key comes after what the opening posted
    EXPECT_EQ(focusName(), QStringLiteral("rbtTodosRegi"));
    // Down checks the second choice only if the focus really is on the first radio button, so this
    // tests the focus by its effect as well as by name.
    press(Qt::Key_Down);
    EXPECT_TRUE(w->rbtListaRegi->isChecked()) << "the first key was not lost";
}

// A default variant that orders by the level, loaded as the screen opens, leaves the focus on the first
// filter: loading it is no click on "Alfabética pelo Nível", which sends the cursor to the level box.
TEST_F(KeysTest, TheDefaultVariantLeavesTheFocusOnTheFirstFilter)
{
    FilterVariants::setRoots(dir.filePath(QStringLiteral("variantes")), QString());
    // The roots are shared by the whole process. The guard restores them even when a failed ASSERT
    // leaves the test early, so later tests do not inherit this folder.
    const auto resetRoots = qScopeGuard([] { FilterVariants::setRoots(QString(), QString()); });
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    // A true click is needed, because it is what sends the focus to the level box. It lands 5
    // pixels from the left at half height, on the button's indicator, since the middle of a wide
    // button may be blank.
    QTest::mouseClick(w->rbtAlfaNiv, Qt::LeftButton, {}, QPoint(5, w->rbtAlfaNiv->height() / 2));
    ASSERT_EQ(focusName(), QStringLiteral("speNivel"));
    type(QStringLiteral("1"));
    // Variantes → Salvar variante → com a próxima semana, named; then Variantes → Tornar padrão.
    dialogs.textAnswers.push_back(QStringLiteral("Por nível"));
    // The menu runs its own event loop inside press(), so keys sent after that call would come too
    // late. The timer set beforehand fires while the menu is open: S opens the submenu and P picks
    // the entry.
    QTimer::singleShot(0, [] {
        press(Qt::Key_S);
        press(Qt::Key_P);
    });
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QTimer::singleShot(0, [] { press(Qt::Key_P); });
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The default is read through a fresh Store on the personal folder, so it must have been saved
    // and not just kept by the screen.
    ASSERT_EQ(FilterVariants::Store(QStringLiteral("SUP00300"), FilterVariants::personalFolder(), QString())
                  .defaultName(),
              QStringLiteral("Por nível"));

    // The window active again, as a window manager makes it when a menu closes.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        if (QApplication::activeWindow() != window.get())
            QApplication::setActiveWindow(window.get());
        return !QApplication::activePopupWidget() && QApplication::activeWindow() == window.get();
    }));
    QPointer<TfrmPedColPrecReg> gone = w;
    w->depDataIni->setFocus();
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    // The old screen has been deleted, so w is taken again from the new one.
    w = openByMenu();
    ASSERT_NE(w, nullptr);
    QApplication::processEvents(); // the user's next key comes after what the opening posted
    EXPECT_TRUE(w->rbtAlfaNiv->isChecked()) << "the default was loaded";
    EXPECT_EQ(w->speNivel->Value(), 1);
    EXPECT_EQ(focusName(), QStringLiteral("rbtTodosRegi"));
    press(Qt::Key_Down);
    EXPECT_TRUE(w->rbtListaRegi->isChecked()) << "the first key was not lost";
    // Had the focus been in the level box, Down would have stepped the number away from 1.
    EXPECT_EQ(w->speNivel->Value(), 1);
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")), QStringList{});
}

// What a command wrote is named in the status bar: the PDF, the exported rows, the saved copy and the
// saved variant, each file there; from the preview, in its own status bar too. After the export the
// preview is the active window again.
TEST_F(KeysTest, WrittenFilesAreNamedInTheStatusBar)
{
    FilterVariants::setRoots(dir.filePath(QStringLiteral("variantes")), QString());
    const auto resetRoots = qScopeGuard([] { FilterVariants::setRoots(QString(), QString()); });
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    tabTo(QStringLiteral("depDataIni"));
    type(QStringLiteral("01032024"));
    tabTo(QStringLiteral("depDataFin"));
    type(QStringLiteral("31032024"));
    // Leaving the field completes the typed date before the first command reads it.
    press(Qt::Key_Tab);
    const auto status = [this] { return window->statusBar()->currentMessage(); };
    // The file a message names after its last ": " or " em ", or after " para ".
    const auto fileNamed = [](const QString& message, const QString& before) {
        // The last occurrence is used because the title in the message may contain the same words.
        // With " em ", a message ending in "salva em /tmp/a.xml" gives "/tmp/a.xml". A message
        // without the words gives an empty string, which then fails the check that the file
        // exists.
        const qsizetype at = message.lastIndexOf(before);
        return at < 0 ? QString() : message.mid(at + before.size());
    };

    const QString pdf = dir.filePath(QStringLiteral("coleta.pdf"));
    dialogs.printerAnswers.push_back([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("Relatório \"Pedido de Coleta por Região\" gravado em PDF: ") + pdf);
    EXPECT_TRUE(QFile::exists(pdf));

    press(Qt::Key_I, Qt::ControlModifier);
    auto* preview = w->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    // Waits for pages as well as for the window, since the preview may be visible before its
    // report is ready.
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->isVisible() && preview->pageCount() > 0; }));
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    const QString xlsx = dir.filePath(QStringLiteral("coleta.xlsx"));
    dialogs.saveFileAnswers.push_back(xlsx);
    // Sent to the focused widget of the preview, so the shortcut is resolved in that window and
    // not in the main one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("Dados de \"Pedido de Coleta por Região\" exportados para ") + xlsx);
    EXPECT_TRUE(QFile::exists(xlsx));
    EXPECT_TRUE(QTest::qWaitFor([preview] { return QApplication::activeWindow() == preview; }))
        << "the preview stays in front after the export";
    // The preview covers the main window's status bar: it says the same in its own.
    auto* previewStatus = preview->findChild<QStatusBar*>(QStringLiteral("barStatus"));
    ASSERT_NE(previewStatus, nullptr);
    EXPECT_EQ(previewStatus->currentMessage(), status());
    const QString previewPdf = dir.filePath(QStringLiteral("visualizada.pdf"));
    dialogs.saveFileAnswers.push_back(previewPdf);
    auto* pdfButton = preview->findChild<QToolButton*>(QStringLiteral("sbtExportarPdf"));
    ASSERT_NE(pdfButton, nullptr);
    QTest::mouseClick(pdfButton, Qt::LeftButton);
    EXPECT_EQ(previewStatus->currentMessage(),
              QStringLiteral("Relatório \"Pedido de Coleta por Região\" gravado em PDF: ") + previewPdf);
    // Both bars must carry the same text, so the message is still there when the preview is
    // closed.
    EXPECT_EQ(status(), previewStatus->currentMessage());
    EXPECT_TRUE(QFile::exists(previewPdf));
    QTest::keyClick(preview, Qt::Key_Escape);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    dialogs.textAnswers.push_back(QStringLiteral("Coleta de março"));
    press(Qt::Key_S, Qt::ControlModifier);
    // The test does not know the name of the saved file beforehand, so it takes the path from the
    // message and checks that it exists.
    const QString copy = fileNamed(status(), QStringLiteral(" em "));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Relatório salvo como \"Coleta de março\" em "))) << status().toStdString();
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".xml")) && QFile::exists(copy)) << copy.toStdString();

    // Variantes → Salvar variante → com as datas informadas, named as asked.
    dialogs.textAnswers.push_back(QStringLiteral("Março"));
    // The same timing as for any key meant for this menu: the timer is set first and fires inside
    // the menu's loop. D picks the entry that keeps the typed dates.
    QTimer::singleShot(0, [] {
        press(Qt::Key_S);
        press(Qt::Key_D);
    });
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    const QString variant = fileNamed(status(), QStringLiteral(" em "));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Variante \"Março\" salva em "))) << status().toStdString();
    // The path must lie under the root set at the start of the test, which shows that the variant
    // went to the personal folder.
    EXPECT_TRUE(variant.startsWith(dir.filePath(QStringLiteral("variantes"))) && QFile::exists(variant))
        << variant.toStdString();
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")), QStringList{});
}

TEST_F(KeysTest, MnemonicsAreUniquePerWindowAndMenu)
{
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    const std::map<QChar, QStringList> owners = windowMnemonics(window.get());
    // Counting a key in a map gives 0 or 1, so these lines show that the letters are in use; that
    // each has a single owner is checked by expectUniqueMnemonics below.
    EXPECT_EQ(owners.count(u't'), 1u);
    EXPECT_EQ(owners.count(u'e'), 1u) << "the screen-code label has its own letter";
    expectUniqueMnemonics(window.get());
    HelpViewer* help = window->openGuide();
    ASSERT_NE(help, nullptr);
    expectUniqueMnemonics(help);
}

TEST_F(KeysTest, CtrlF6AndCtrlTabGoToTheNextScreen)
{
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    // A second frame in the area stands for a second screen.
    auto* other = new QWidget;
    other->setObjectName(QStringLiteral("otherScreen"));
    // A plain QWidget takes no focus by default; with this policy it can hold the keyboard as a
    // screen would.
    other->setFocusPolicy(Qt::StrongFocus);
    QMdiSubWindow* second = window->mdiArea()->addSubWindow(other);
    second->setWindowTitle(QStringLiteral("Outra tela"));
    second->show();
    // Showing the second frame may have activated it, so the first is made active again to give
    // "next" a known starting point.
    window->mdiArea()->setActiveSubWindow(w->subWindow());
    w->medCdProdutoIni->setFocus();

    press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(window->mdiArea()->activeSubWindow(), second);
    press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->mdiArea()->activeSubWindow(), w->subWindow());

    // The area changes screens when Ctrl is released, not when Tab is pressed, so the release is
    // sent as an event of its own. press() would send Tab alone.
    QTest::keyPress(focus(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyRelease(focus(), Qt::Key_Control, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_EQ(window->mdiArea()->activeSubWindow(), second);
}

TEST_F(KeysTest, F1OnAScreenWithoutAPageSaysSo)
{
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    // The number 999 has no page in the guide, which leads to the message instead of the viewer.
    w->setHelp(QStringLiteral("SupHelp.hlp"), 999);
    w->medCdProdutoIni->setFocus();
    press(Qt::Key_F1);
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Não há ajuda para esta tela.")});
    EXPECT_EQ(window_<HelpViewer>("frmAjuda"), nullptr);

    // The Ajuda menu's entry is the same F1.
    dialogs.shown.clear();
    w->setHelp(QStringLiteral("SupHelp.hlp"), 12800300);
    press(Qt::Key_U, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->shortcut(), QKeySequence(Qt::Key_F1));
    press(Qt::Key_T);
    auto* help = window_<HelpViewer>("frmAjuda");
    ASSERT_NE(help, nullptr);
    // On a timeout the scroll position, its maximum and the viewport's height are printed, to tell
    // a viewer that did not scroll from one that could not scroll far enough.
    EXPECT_TRUE(QTest::qWaitFor([help] {
        return help->sectionShown() == QStringLiteral("a-tela-sup00300--pedido-de-coleta-por-região");
    })) << help->sectionShown().toStdString()
        << " " << help->browser()->verticalScrollBar()->value() << "/"
        << help->browser()->verticalScrollBar()->maximum() << " " << help->browser()->viewport()->height();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(KeysTest, HelpSearchFindsAWordAndSaysWhenNot)
{
    // With no screen open, F1 opens the guide at its start.
    press(Qt::Key_F1);
    HelpViewer* help = window_<HelpViewer>("frmAjuda");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->sectionShown(), QStringLiteral("guia-do-usuário--suprimentos"));
    help->searchBox()->setText(QStringLiteral("região"));
    // The match is compared in lower case below, because the search may stop at a capitalised
    // "Região".
    ASSERT_TRUE(help->findNext());
    EXPECT_EQ(help->browser()->textCursor().selectedText().toLower(), QStringLiteral("região"));
    help->searchBox()->setText(QStringLiteral("inexistentexyz"));
    // A miss is told in two ways: the return value for the caller and the status label for the
    // reader.
    EXPECT_FALSE(help->findNext());
    EXPECT_EQ(help->findChild<QLabel*>(QStringLiteral("helpStatus"))->text(),
              QStringLiteral("Não encontrado: inexistentexyz"));
}

TEST_F(KeysTest, EveryFocusableControlHasAUniqueNameAndADescription)
{
    ASSERT_TRUE(qputenv("QT_ACCESSIBILITY", "1"));
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    QStringList names;
    int checked = 0;
    for (QWidget* c : window->findChildren<QWidget*>()) {
        // Counts what would be visible with the window shown, and leaves out child windows such as
        // popups, which are not controls of this window.
        if (!c->isVisibleTo(window.get()) || c->isWindow())
            continue;
        // Parts of a composite control (a spin box's editor) speak through the control.
        if (qobject_cast<QAbstractSpinBox*>(c->parentWidget()) || qobject_cast<QComboBox*>(c->parentWidget()))
            continue;
        // Focusable controls, and the disabled boxes and flat buttons that show or do something.
        const bool focusable = c->focusPolicy() != Qt::NoFocus && !qobject_cast<QMdiArea*>(c) &&
                               !qobject_cast<QMdiSubWindow*>(c) && c != w && !qobject_cast<QScrollBar*>(c);
        // Edits and tool buttons are kept even when they take no focus, because they still show or
        // do something a screen reader should name.
        const bool shown = qobject_cast<QLineEdit*>(c) || qobject_cast<QToolButton*>(c);
        if (!focusable && !shown)
            continue;
        if (qobject_cast<QToolButton*>(c) && c->parentWidget() &&
            c->parentWidget()->inherits("TDateEditPlus"))
            continue; // the calendar button is the date edit's (F4)
        if (c->parentWidget() &&
            (c->parentWidget()->inherits("QToolBar") || c->parentWidget()->inherits("QMenuBar")))
            if (qobject_cast<QToolButton*>(c))
                continue; // the tool bar's extension button
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        ASSERT_NE(a, nullptr) << c->objectName().toStdString();
        const QString name = a->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << c->metaObject()->className() << " " << c->objectName().toStdString();
        EXPECT_FALSE(a->text(QAccessible::Description).isEmpty()) << c->objectName().toStdString();
        // Names must differ across the whole window, not just within a group, since a reader may
        // announce them without their surroundings; hence "Produto inicial" and "Produto final" in
        // the names expected below.
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names << name;
        ++checked;
    }
    // Without a lower bound the test would pass even if the filters above skipped every control.
    EXPECT_GE(checked, 25);
    for (const char* expected :
         {"Validade inicial — semana", "Validade final — data", "Produto inicial — código",
          "Produto final — nome", "Imprimir", "Visualizar", "Salvar como", "Editar relatório"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(KeysTest, EveryTextIsReadableAtFourAndAHalfToOne)
{
    TfrmPedColPrecReg* w = openByMenu();
    ASSERT_NE(w, nullptr);
    // The name box needs some text, or the pixel check at the end would find nothing painted in
    // it.
    w->edtNmProdutoIni->setText(QStringLiteral("Arroz tipo 1 5kg"));
    int checked = 0;
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(window.get()))
            continue;
        const bool readsText = qobject_cast<QLineEdit*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
                               qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractButton*>(c) ||
                               qobject_cast<QGroupBox*>(c) ||
                               (qobject_cast<QLabel*>(c) && !static_cast<QLabel*>(c)->text().isEmpty());
        // Parts inside a line edit are skipped, as the edit itself is already measured.
        if (!readsText || qobject_cast<QLineEdit*>(c->parentWidget()) != nullptr)
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->text().isEmpty())
            continue; // a glyph, no text
        const TextColours colours = coloursOf(c);
        // The limit is close to mid grey on white: #767676 has a luminance of about 0.181 and
        // gives 1.05 / 0.231, about 4.54, which passes, while #777777 gives about 4.48 and fails.
        EXPECT_GE(contrast(colours.text, colours.background), 4.5)
            << c->metaObject()->className() << " " << c->objectName().toStdString() << " "
            << colours.text.name().toStdString() << " on " << colours.background.name().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 25);

    // The name box as painted: its darkest pixel is its text, against its own background.
    const QImage image = w->edtNmProdutoIni->grab().toImage();
    // The box is disabled, so its background comes from the disabled colours.
    const QColor background = w->edtNmProdutoIni->palette().color(QPalette::Disabled, QPalette::Base);
    // Starts at 1, the lowest possible ratio, so a box painted in one flat colour fails.
    double best = 1;
    // The 3 pixels left out on each side keep the frame from being measured, as a dark border
    // would otherwise pass for text.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    EXPECT_GE(best, 4.5);
    // Placeholder text in the screen-code box reads too.
    const QPalette p = window->findChild<QLineEdit*>(QStringLiteral("screenCode"))->palette();
    // The placeholder has a palette role of its own, which coloursOf does not return, so it is
    // measured separately.
    EXPECT_GE(contrast(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)), 4.5);
}

} // namespace
