#include "TfrmDadosGerRel.h"
#include "ui/controls/Glyphs.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/DeliveryActions.h"
#include "ui/reports/ReportActions.h"
#include "ui_TfrmDadosGerRel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTimer>
#include <tuple>

TfrmDadosGerRel::TfrmDadosGerRel(QWidget* parent)
    : TForm(parent), msgPadrao(new TMessages(this)), rpddPadrao(new TReportDesignerDialog(this))
{
    Ui::TfrmDadosGerRel layout;
    layout.setupUi(this);
    std::tie(panMenu, sbtPrint, sbtPreview, sbtSalvarComo, sbtReportEdit, lblCodRel, grbDadosRel, panRelat,
             lblRelat, cbbReportNames, bvlSeparator, lblCodTela) =
        std::tuple(layout.panMenu, layout.sbtPrint, layout.sbtPreview, layout.sbtSalvarComo,
                   layout.sbtReportEdit, layout.lblCodRel, layout.grbDadosRel, layout.panRelat,
                   layout.lblRelat, layout.cbbReportNames, layout.bvlSeparator, layout.lblCodTela);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    rpddPadrao->setObjectName(QStringLiteral("rpddPadrao"));
    msgPadrao->setMessages({
        QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do Relatório de código '%s' não foi "
                       "encontrado no diretório '%s'."),
        QStringLiteral("NovoCaption|Título do Relatório"),
        QStringLiteral("NovoPrompt|Informe o título do relatório:"),
    });

    // The commands run with the focus where the user left it: the buttons take none, and the
    // shortcuts act on the whole window.
    const struct
    {
        QToolButton* button;
        QIcon icon;
        QKeySequence keys;
        void (TfrmDadosGerRel::*handler)(QObject*);
    } commands[] = {
        {sbtPrint, Glyphs::print(), QKeySequence(Qt::CTRL | Qt::Key_P), &TfrmDadosGerRel::sbtPrintClick},
        {sbtPreview, Glyphs::preview(), QKeySequence(Qt::CTRL | Qt::Key_I),
         &TfrmDadosGerRel::sbtPreviewClick},
        {sbtSalvarComo, Glyphs::saveAs(), QKeySequence(Qt::CTRL | Qt::Key_S),
         &TfrmDadosGerRel::sbtSalvarComoClick},
        {sbtReportEdit, Glyphs::editReport(), QKeySequence(Qt::CTRL | Qt::Key_E),
         &TfrmDadosGerRel::sbtReportEditClick},
    };
    for (const auto& c : commands) {
        c.button->setIcon(c.icon);
        const auto run = [this, button = c.button, handler = c.handler] {
            Dispatch::guard([&] { (this->*handler)(button); });
        };
        connect(c.button, &QToolButton::clicked, this, run);
        auto* shortcut = new QShortcut(c.keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, run);
    }

    sbtVariantes = new QToolButton(panMenu);
    sbtVariantes->setObjectName(QStringLiteral("sbtVariantes"));
    sbtVariantes->setText(QStringLiteral("&Variantes"));
    sbtVariantes->setToolTip(QStringLiteral("Variantes dos filtros (Ctrl+Shift+V)"));
    sbtVariantes->setAccessibleName(QStringLiteral("Variantes"));
    sbtVariantes->setAccessibleDescription(
        QStringLiteral("Salva, carrega, renomeia e exclui conjuntos de filtros"));
    sbtVariantes->setFocusPolicy(Qt::NoFocus);
    sbtVariantes->setGeometry(102, 2, 70, 23);
    sbtVariantes->hide();

    // Each recipient of the definition's delivery group gets its own document by e-mail.
    sbtEnviar = new QToolButton(panMenu);
    sbtEnviar->setObjectName(QStringLiteral("sbtEnviar"));
    sbtEnviar->setText(QStringLiteral("E&nviar"));
    sbtEnviar->setToolTip(QStringLiteral("Enviar aos fornecedores (Ctrl+Shift+E)"));
    sbtEnviar->setAccessibleName(QStringLiteral("Enviar aos fornecedores"));
    sbtEnviar->setAccessibleDescription(
        QStringLiteral("Envia a cada fornecedor o seu pedido por e-mail, depois de mostrar o que vai"));
    sbtEnviar->setFocusPolicy(Qt::NoFocus);
    sbtEnviar->setAutoRaise(true);
    sbtEnviar->setGeometry(176, 2, 60, 23);
    const auto send = [this] { Dispatch::guard([&] { sbtEnviarClick(sbtEnviar); }); };
    connect(sbtEnviar, &QToolButton::clicked, this, send);
    auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), this);
    sendKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sendKey, &QShortcut::activated, this, send);
}

void TfrmDadosGerRel::enableVariants(VariantMenu::StateOf state, VariantMenu::Apply apply)
{
    variants = new VariantMenu(this, sbtVariantes, lblCodTela->text(), std::move(state), std::move(apply));
    sbtVariantes->show();
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, sbtVariantes, &QToolButton::showMenu);
}

TfrmDadosGerRel::~TfrmDadosGerRel() = default;

void TfrmDadosGerRel::FormCreate(QObject*)
{
    ReportActions::fillReportList(*this);
}

void TfrmDadosGerRel::FormActivate(QObject*)
{
    // The first key typed goes to the first filter in tab order, not to the report list or nowhere;
    // later activations give the focus back where the user left it (Qt does). Placed once the frame
    // has finished its own activation, which focuses the first control of the whole window.
    if (m_focusPlaced)
        return;
    m_focusPlaced = true;
    QTimer::singleShot(0, this, [this] {
        const auto isFilter = [this](const QWidget* w) {
            return grbDadosRel->isAncestorOf(w) && !panRelat->isAncestorOf(w);
        };
        if (QWidget* had = QApplication::focusWidget(); had && isFilter(had))
            return;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isFilter(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !w->focusProxy()) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
    });
}

void TfrmDadosGerRel::FormClose(QObject*, TCloseAction& action)
{
    action = TCloseAction::caFree;
}

void TfrmDadosGerRel::sbtPrintClick(QObject*)
{
    ReportActions::print(*this);
}

void TfrmDadosGerRel::sbtPreviewClick(QObject*)
{
    ReportActions::preview(*this);
}

void TfrmDadosGerRel::sbtSalvarComoClick(QObject*)
{
    ReportActions::saveAs(*this);
}

void TfrmDadosGerRel::sbtReportEditClick(QObject*)
{
    ReportActions::edit(*this);
}

void TfrmDadosGerRel::sbtEnviarClick(QObject*)
{
    DeliveryActions::sendCommand(*this);
}

void TfrmDadosGerRel::keyPressEvent(QKeyEvent* event)
{
    // Esc has no other meaning in a filter window: it closes it as its frame's close button does. It
    // arrives here only when no control took it (the calendar, the lists and the pickers do).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (QMdiSubWindow* sub = subWindow())
            sub->close();
        else
            close();
        return;
    }
    TForm::keyPressEvent(event);
}

QString TfrmDadosGerRel::reportCode() const
{
    return lblCodRel->text();
}

QString TfrmDadosGerRel::chosenTitle() const
{
    return cbbReportNames->currentText();
}

Report::Store TfrmDadosGerRel::reportStore() const
{
    return Report::Store(m_reportFolder.isEmpty() ? Report::Store::defaultFolder() : m_reportFolder);
}
