/*
 * The host's main window: an MDI area for the screens, with menus, a screen-code box and a branch
 * choice around it. The screens menu and the code box both lead to openScreen, which looks the
 * code up and has the package loader open its package in the area. The branch choice updates the
 * settings, the framework's branch and the INI file together. Closing the window depends on the
 * loader: the window stays while a package refuses to unload.
 */
#include "MainWindow.h"
#include "data/SqlFetch.h"
#include "data/Statement.h"
#include "HelpViewer.h"
#include "PackageLoader.h"
#include "Screens.h"
#include "ui/controls/ScreenFit.h"
#include "ui/controls/TApplication.h"
#include "ui/controls/TForm.h"
#include "data/DBGeral.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/dialogs/StatusMessages.h"
#include "core/Lumeris.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

// Members are initialised in the order the class declares them, so m_settings and m_area must be
// declared before m_packages, which reads both. The folder comes from m_settings because the
// parameter has already been moved from.
MainWindow::MainWindow(HostSettings settings, QWidget* parent)
    : QMainWindow(parent), m_settings(std::move(settings)), m_area(new QMdiArea(this)),
      m_packages(std::make_unique<PackageLoader>(m_settings.packageFolder, m_area)),
      m_screenCode(new QLineEdit(this)), m_branch(new QComboBox(this))
{
    setObjectName(QStringLiteral("hostMainWindow"));
    setWindowTitle(QStringLiteral("Suprimentos"));
    m_area->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_area);
    // Gives the framework the area to use; the destructor takes it back, so no pointer to a
    // deleted area is left behind.
    TApplication::setMdiArea(m_area);
    ScreenFit::install();
    // The size the screens are laid out for, less where the screen (at its scale factor) is smaller.
    resize(ScreenFit::preferredOnScreen(this, QSize(1000, 620)));

    // Mnemonics are unique in the whole window: menus, the screen-code box and the branch choice.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    file->addAction(QStringLiteral("&Sair"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* screens = menuBar()->addMenu(QStringLiteral("&Telas"));
    int number = 0;
    // Entries read "&1 SUP00300 — title". The code is captured by value because the action
    // outlives the loop.
    for (const ScreenEntry& s : Screens::all())
        screens->addAction(QStringLiteral("&%1 %2 — %3").arg(++number).arg(s.code, s.title), this,
                           [this, code = s.code] { openScreen(code); });

    // Kept in a member because listWindows rebuilds the end of this menu, below the last
    // separator, each time it is about to show.
    m_windows = menuBar()->addMenu(QStringLiteral("&Janelas"));
    m_windows->setObjectName(QStringLiteral("windowsMenu"));
    m_windows->addAction(QStringLiteral("&Cascata"), m_area, &QMdiArea::cascadeSubWindows);
    m_windows->addAction(QStringLiteral("&Lado a lado"), m_area, &QMdiArea::tileSubWindows);
    m_windows->addSeparator();
    // Closing goes through the frame's close, so the screen's own close step decides.
    QAction* close = m_windows->addAction(QStringLiteral("&Fechar"), m_area, &QMdiArea::closeActiveSubWindow);
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    QAction* next =
        m_windows->addAction(QStringLiteral("&Próxima"), m_area, &QMdiArea::activateNextSubWindow);
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    QAction* previous =
        m_windows->addAction(QStringLiteral("A&nterior"), m_area, &QMdiArea::activatePreviousSubWindow);
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    m_windows->addSeparator();
    connect(m_windows, &QMenu::aboutToShow, this, &MainWindow::listWindows);
    // A frame's own menu binds the same close keys, which would make them ambiguous (and dead).
    connect(m_area, &QMdiArea::subWindowActivated, this, [close](QMdiSubWindow* sub) {
        // The signal carries null when no window is active any more.
        if (!sub || !sub->systemMenu())
            return;
        // An action sharing one of the close keys loses all its shortcuts but can still be
        // clicked. It runs at each activation, so a new window is treated as soon as it becomes
        // active.
        for (QAction* a : sub->systemMenu()->actions())
            for (const QKeySequence& keys : close->shortcuts())
                if (a->shortcuts().contains(keys))
                    a->setShortcuts({});
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Aj&uda"));
    help->addAction(QStringLiteral("Ajuda da &tela"), QKeySequence(Qt::Key_F1), this, &MainWindow::showHelp);
    // The lambda drops the action's checked flag, so openGuide runs with its default anchor.
    help->addAction(QStringLiteral("&Guia do usuário"), this, [this] { openGuide(); });

    QToolBar* bar = addToolBar(QStringLiteral("Tela"));
    bar->setObjectName(QStringLiteral("screenBar"));
    auto* label = new QLabel(QStringLiteral(" T&ela: "), bar);
    label->setBuddy(m_screenCode);
    m_screenCode->setObjectName(QStringLiteral("screenCode"));
    m_screenCode->setPlaceholderText(QStringLiteral("código, ex.: SUP00300"));
    m_screenCode->setAccessibleName(QStringLiteral("Código da tela"));
    m_screenCode->setAccessibleDescription(QStringLiteral("Código da tela a abrir; Enter abre"));
    m_screenCode->setMaximumWidth(180);
    QPalette readable = m_screenCode->palette();
    // The style's half-transparent hint is below 4.5:1 on white.
    readable.setColor(QPalette::PlaceholderText, QColor(0x59, 0x59, 0x59));
    m_screenCode->setPalette(readable);
    bar->addWidget(label);
    bar->addWidget(m_screenCode);
    // The box is emptied only after success; a mistyped code stays there to be corrected.
    connect(m_screenCode, &QLineEdit::returnPressed, this, [this] {
        if (openScreen(m_screenCode->text()))
            m_screenCode->clear();
    });

    m_branch->setObjectName(QStringLiteral("branchChoice"));
    m_branch->setToolTip(QStringLiteral("Filial em que você trabalha"));
    m_branch->setAccessibleName(QStringLiteral("Filial"));
    m_branch->setAccessibleDescription(QStringLiteral("Filial em que você trabalha"));
    auto* branchLabel = new QLabel(QStringLiteral("&Filial:"), this);
    branchLabel->setBuddy(m_branch);
    statusBar()->addPermanentWidget(branchLabel);
    statusBar()->addPermanentWidget(m_branch);
    // What the screens say worked (a file written), until the next message or a while has passed.
    connect(&StatusMessages::instance(), &StatusMessages::shown, statusBar(),
            [bar = statusBar()](const QString& text) { bar->showMessage(text, 15000); });
    // activated is emitted for the user's choice only, not for setCurrentIndex, so filling the
    // list in loadBranches does not write the settings file.
    connect(m_branch, &QComboBox::activated, this, &MainWindow::chooseBranch);
    loadBranches();
}

// Packages are unloaded first, while the area and its child windows still exist; Qt deletes those
// children later, in the base class's destructor. The result is ignored because destruction can no
// longer be refused.
MainWindow::~MainWindow()
{
    m_packages->unloadAll();
    TApplication::setMdiArea(nullptr);
}

// Returns true only when the package was opened. Each refusal is told to the user here or by the
// guard, so callers need no message of their own.
bool MainWindow::openScreen(const QString& code)
{
    const ScreenEntry* screen = Screens::find(code);
    if (!screen) {
        Dialogs::service().showError(QStringLiteral("Tela '%1' não encontrada.").arg(code.trimmed()));
        return false;
    }
    // Both conditions are needed: a problem noted earlier no longer blocks screens once the
    // connection is open.
    if (!m_databaseProblem.isEmpty() && !DBGeral::isOpen()) {
        Dialogs::service().showError(
            QStringLiteral("A tela %1 precisa do banco de dados. %2").arg(screen->code, m_databaseProblem),
            m_databaseProblemDetail);
        return false;
    }
    // An error thrown while opening is reported by the guard and comes back as false, so it does
    // not escape into Qt's event loop.
    return Dispatch::guard([&] { m_packages->open(screen->package); });
}

// Fills the choice from the database when it is open, then makes sure the current branch is in it.
// Each entry shows "code — name" and carries the bare code as its data, which is what findData and
// chooseBranch work with.
void MainWindow::loadBranches()
{
    m_branch->clear();
    if (DBGeral::isOpen()) {
        // Read as every other statement is: in the read-only transaction, through the lexer.
        const QString what = QStringLiteral("a lista de filiais");
        const bool read = Dispatch::guard([&] {
            Statement::ReadQuery q = Statement::run(DBGeral::connectionName(), what,
                                                    QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL"), {});
            while (SqlFetch::next(*q, what))
                m_branch->addItem(q->value(0).toString() + QStringLiteral(" — ") + q->value(1).toString(),
                                  q->value(0).toString());
        });
        // Rows added before a failure are dropped as well.
        if (!read) // said by the guard, never shown as a short list of branches
            m_branch->clear();
    }
    // A branch not in the list, or any branch while the database is closed, gets an entry with its
    // code as the label. The user thus sees the branch really in use, and the index set below
    // exists.
    if (m_branch->findData(m_settings.branch) < 0)
        m_branch->addItem(m_settings.branch, m_settings.branch);
    m_branch->setCurrentIndex(m_branch->findData(m_settings.branch));
}

// Rebuilds the window entries from the area's current list, so titles, order and the check mark
// are right whenever the menu opens.
void MainWindow::listWindows()
{
    // Later, not now: the entry being triggered may be among them.
    for (QAction* entry : std::as_const(m_windowEntries)) {
        // The entry leaves the menu at once, while the object itself lives until control returns
        // to the event loop.
        m_windows->removeAction(entry);
        entry->deleteLater();
    }
    m_windowEntries.clear();
    int number = 0;
    for (QMdiSubWindow* sub : m_area->subWindowList()) {
        ++number;
        // Digits 1 to 9 as mnemonics; beyond that the list is walked with the arrows.
        const QString text =
            number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(sub->windowTitle()) : sub->windowTitle();
        // The guarded pointer becomes null if the window is deleted before the entry is used, and
        // the click then does nothing.
        QAction* entry = m_windows->addAction(text, this, [this, window = QPointer<QMdiSubWindow>(sub)] {
            if (window)
                m_area->setActiveSubWindow(window);
        });
        entry->setCheckable(true);
        entry->setChecked(sub == m_area->activeSubWindow());
        m_windowEntries << entry;
    }
}

// Shows the guide at the active screen's section. With no active window, or one whose widget
// belongs to no TForm, the guide opens without a section.
void MainWindow::showHelp()
{
    QMdiSubWindow* sub = m_area->activeSubWindow();
    const TForm* form = sub ? TForm::of(sub->widget()) : nullptr;
    if (!form) {
        openGuide();
        return;
    }
    const QString guide = Help::guideFile(m_settings.reportFolder);
    const QString section = Help::sectionOf(guide, form->helpFile(), form->helpContext());
    if (guide.isEmpty() || section.isEmpty()) {
        Dialogs::service().showInfo(QStringLiteral("Não há ajuda para esta tela."));
        return;
    }
    // openGuide also goes to the section but ignores whether it was found; the second call gets
    // that answer. A null viewer means openGuide has already shown its error.
    HelpViewer* viewer = openGuide(section);
    if (viewer && !viewer->showSection(section))
        Dialogs::service().showInfo(QStringLiteral("Não há ajuda para esta tela."));
}

// Returns the viewer, or null after telling the user that the guide is not available. The window
// owns the viewer.
HelpViewer* MainWindow::openGuide(const QString& anchor)
{
    const QString guide = Help::guideFile(m_settings.reportFolder);
    // An open viewer is used again, so repeated help requests do not pile up windows. The search
    // is limited to direct children, where the viewer is created.
    auto* viewer = findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!viewer)
        viewer = new HelpViewer(this);
    // A viewer that cannot load the guide is deleted, even one that was already open; the next
    // request starts with a new one.
    if (guide.isEmpty() || !viewer->load(guide)) {
        delete viewer;
        Dialogs::service().showError(
            QStringLiteral("O guia do usuário não foi encontrado junto do programa."));
        return nullptr;
    }
    // A viewer used again may lie behind other windows, so showing it is not enough.
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    if (!anchor.isEmpty())
        viewer->showSection(anchor);
    return viewer;
}

// The member is set first because saveBranch writes m_settings.branch. The entry's data gives the
// code without the name shown beside it.
void MainWindow::chooseBranch(int index)
{
    // Screens read the branch when they refresh, so the choice takes effect at their next refresh.
    m_settings.branch = m_branch->itemData(index).toString();
    Lumeris::setFilial(m_settings.branch);
    m_settings.saveBranch();
}

// Unloading comes before accepting: if unloadAll returns false, the event is ignored and the
// window stays open.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_packages->unloadAll()) {
        event->ignore();
        return;
    }
    event->accept();
}
