#include "MainWindow.h"
#include "PackageLoader.h"
#include "Screens.h"
#include "ui/controls/TApplication.h"
#include "data/DBGeral.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "core/Lumeris.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QSqlQuery>
#include <QStatusBar>
#include <QToolBar>

MainWindow::MainWindow(HostSettings settings, QWidget* parent)
    : QMainWindow(parent), m_settings(std::move(settings)), m_area(new QMdiArea(this)),
      m_packages(std::make_unique<PackageLoader>(m_settings.packageFolder, m_area)),
      m_screenCode(new QLineEdit(this)), m_branch(new QComboBox(this))
{
    setObjectName(QStringLiteral("hostMainWindow"));
    setWindowTitle(QStringLiteral("Suprimentos"));
    m_area->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_area);
    TApplication::setMdiArea(m_area);
    resize(1000, 620);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    file->addAction(QStringLiteral("&Sair"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* screens = menuBar()->addMenu(QStringLiteral("&Telas"));
    for (const ScreenEntry& s : Screens::all())
        screens->addAction(s.code + QStringLiteral(" — ") + s.title, this, [this, code = s.code] { openScreen(code); });
    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Janelas"));
    windows->addAction(QStringLiteral("&Cascata"), m_area, &QMdiArea::cascadeSubWindows);
    windows->addAction(QStringLiteral("&Lado a lado"), m_area, &QMdiArea::tileSubWindows);

    QToolBar* bar = addToolBar(QStringLiteral("Tela"));
    bar->setObjectName(QStringLiteral("screenBar"));
    auto* label = new QLabel(QStringLiteral(" &Tela: "), bar);
    label->setBuddy(m_screenCode);
    m_screenCode->setObjectName(QStringLiteral("screenCode"));
    m_screenCode->setPlaceholderText(QStringLiteral("código, ex.: SUP00300"));
    m_screenCode->setMaximumWidth(180);
    bar->addWidget(label);
    bar->addWidget(m_screenCode);
    connect(m_screenCode, &QLineEdit::returnPressed, this, [this] {
        if (openScreen(m_screenCode->text()))
            m_screenCode->clear();
    });

    m_branch->setObjectName(QStringLiteral("branchChoice"));
    m_branch->setToolTip(QStringLiteral("Filial em que você trabalha"));
    statusBar()->addPermanentWidget(new QLabel(QStringLiteral("Filial:"), this));
    statusBar()->addPermanentWidget(m_branch);
    connect(m_branch, &QComboBox::activated, this, &MainWindow::chooseBranch);
    loadBranches();
}

MainWindow::~MainWindow()
{
    m_packages->unloadAll();
    TApplication::setMdiArea(nullptr);
}

bool MainWindow::openScreen(const QString& code)
{
    const ScreenEntry* screen = Screens::find(code);
    if (!screen) {
        Dialogs::service().showError(QStringLiteral("Tela '%1' não encontrada.").arg(code.trimmed()));
        return false;
    }
    return Dispatch::guard([&] { m_packages->open(screen->package); });
}

void MainWindow::loadBranches()
{
    m_branch->clear();
    if (DBGeral::isOpen()) {
        QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
        if (q.exec(QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL")))
            while (q.next())
                m_branch->addItem(q.value(0).toString() + QStringLiteral(" — ") + q.value(1).toString(),
                                  q.value(0).toString());
    }
    if (m_branch->findData(m_settings.branch) < 0)
        m_branch->addItem(m_settings.branch, m_settings.branch);
    m_branch->setCurrentIndex(m_branch->findData(m_settings.branch));
}

void MainWindow::chooseBranch(int index)
{
    // Screens read the branch when they refresh, so the choice takes effect at their next refresh.
    m_settings.branch = m_branch->itemData(index).toString();
    Lumeris::setFilial(m_settings.branch);
    m_settings.saveBranch();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_packages->unloadAll()) {
        event->ignore();
        return;
    }
    event->accept();
}
