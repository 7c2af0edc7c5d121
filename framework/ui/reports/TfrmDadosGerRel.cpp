#include "TfrmDadosGerRel.h"
#include "core/Errors.h"
#include "data/DBGeral.h"
#include "reports/BackgroundCount.h"
#include "reports/ReportRequest.h"
#include "reports/TReportDesignerDialog.h"
#include "ui/controls/Glyphs.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/DeliveryActions.h"
#include "ui/reports/ListFilter.h"
#include "ui/reports/ReportActions.h"
#include "ui_TfrmDadosGerRel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTimer>
#include <tuple>

TfrmDadosGerRel::TfrmDadosGerRel(QWidget* parent)
    : TForm(parent), msgPadrao(new TMessages(this)), rpddPadrao(new TReportDesignerDialog(this)),
      rulePresenter(msgPadrao)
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

void TfrmDadosGerRel::declareFilters(const FilterFields& fields)
{
    m_filters = fields;
    variants = new VariantMenu(
        this, sbtVariantes, lblCodTela->text(),
        [this](const FilterVariants::Validity& rule) { return variantState(rule); },
        [this](const QJsonObject& state) { return applyVariantState(state); });
    sbtVariantes->show();
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, sbtVariantes, &QToolButton::showMenu);
    m_filters.watch(this, [this] { filtersChanged(); });
    // Another definition prints other rows and pages.
    connect(cbbReportNames, &QComboBox::currentIndexChanged, this, [this] { filtersChanged(); });
}

QJsonObject TfrmDadosGerRel::variantState(const FilterVariants::Validity& rule) const
{
    return m_filters.state(rule);
}

QStringList TfrmDadosGerRel::applyVariantState(const QJsonObject& state)
{
    return m_filters.apply(state);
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

void TfrmDadosGerRel::exportToFile(Report::ExportFormat format, const QString& file)
{
    ReportActions::exportToFile(*this, format, file);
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
    return Report::Store(Report::Store::defaultFolder());
}

// ---- The count of what the filters select ----------------------------------------------------

namespace {
QString counted(qint64 n, const char* one, const char* many)
{
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}
} // namespace

void TfrmDadosGerRel::enableCount(const QRect& corner, const QList<CountTerm>& terms)
{
    m_countTerms = terms;
    lblContagem = new QLabel(grbDadosRel);
    lblContagem->setObjectName(QStringLiteral("lblContagem"));
    lblContagem->setGeometry(corner);
    lblContagem->setWordWrap(true);
    lblContagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblContagem->setAccessibleName(QStringLiteral("Contagem do relatório"));
    m_countDelay = new QTimer(this);
    m_countDelay->setSingleShot(true);
    m_countDelay->setInterval(300); // after the last change: typing never waits for a count
    connect(m_countDelay, &QTimer::timeout, this, [this] { Dispatch::guard([this] { startCount(); }); });
    m_count = new Report::BackgroundCount(DBGeral::connectionName(), this);
    connect(m_count, &Report::BackgroundCount::counted, this, &TfrmDadosGerRel::showCount);
    connect(m_count, &Report::BackgroundCount::failed, this, &TfrmDadosGerRel::showCountFailure);
}

bool TfrmDadosGerRel::countPending() const
{
    return m_count && (m_countDelay->isActive() || m_count->busy());
}

void TfrmDadosGerRel::filtersInPlace()
{
    if (variants)
        variants->applyDefault(); // the user's own start, over the window's defaults
    m_counting = m_count != nullptr;
    filtersChanged();
}

void TfrmDadosGerRel::filtersChanged()
{
    if (!m_counting)
        return;
    m_count->cancel(); // what it would count is no longer asked
    m_countDelay->start();
    setProperty("backgroundWork", true);
}

void TfrmDadosGerRel::startCount()
{
    // The rules and the parameters read through the host's connection: never while a report run or a
    // picker (a modal dialog) reads through it.
    if (ReportActions::running() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        m_countDelay->start();
        return;
    }
    if (!filtersReady()) {
        setCountLine(QStringLiteral("—"));
        setProperty("backgroundWork", false);
        return;
    }
    try {
        // The definition chosen in the report list, the one a print runs, with the parameters the
        // report's run gets from the window.
        const QString path = cbbReportNames->currentData().toString();
        if (path.isEmpty())
            throw EAbort();
        auto definition = std::make_shared<Report::Definition>(Report::load(path));
        // The request a print would run, built as a print builds it.
        const Report::Request request =
            Report::Request::build(*definition, Report::paramsFrom(rpddPadrao), DBGeral::connectionName());
        m_countDefinition = definition;
        QStringList expressions;
        for (const CountTerm& t : m_countTerms)
            expressions << t.expression;
        m_count->request(request, expressions, true);
        setCountLine(QStringLiteral("Calculando…"));
    } catch (const EAbort&) {
        setCountLine(QStringLiteral("—"));
        setProperty("backgroundWork", false);
    } catch (const EUserError& e) {
        showCountFailure(e.sentence(), e.detail());
    }
}

void TfrmDadosGerRel::showCount(const QList<qint64>& values, qint64 pages)
{
    setProperty("backgroundWork", countPending());
    if (values.size() < m_countTerms.size() || m_countTerms.isEmpty() || !m_countDefinition)
        return;
    if (values[0] == 0) {
        setCountLine(
            QStringLiteral("Nenhum %1 com estes filtros.").arg(QString::fromUtf8(m_countTerms[0].one)));
        return;
    }
    // "1.502 itens de 14 fornecedores": the first term's rows of the others.
    QStringList terms;
    for (qsizetype i = 0; i < m_countTerms.size(); ++i)
        terms << counted(values[i], m_countTerms[i].one, m_countTerms[i].many);
    QString line = terms.join(QStringLiteral(" de "));
    // A definition that goes to each recipient says how many would get one, and how many have no address.
    if (values.size() == m_countTerms.size() + 2) {
        const qint64 recipients = values[m_countTerms.size()], without = values[m_countTerms.size() + 1];
        line += without == 0 ? QStringLiteral(" · todos com e-mail")
                             : QStringLiteral(" · %1 com e-mail, %2 sem")
                                   .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(recipients - without),
                                        QLocale(QLocale::Portuguese, QLocale::Brazil).toString(without));
    }
    if (pages > 0)
        line += QStringLiteral(" · cerca de %1").arg(counted(pages, "página", "páginas"));
    else if (m_count->busy())
        line += QStringLiteral(" · calculando as páginas…");
    setCountLine(line);
}

void TfrmDadosGerRel::showCountFailure(const QString& sentence, const QString& detail)
{
    setProperty("backgroundWork", countPending());
    setCountLine(QStringLiteral("Não foi possível contar: ") + sentence, ErrorDetail::join(sentence, detail));
}

void TfrmDadosGerRel::setCountLine(const QString& text, const QString& tip)
{
    // Cut to the lines the corner holds; the whole text stays in the tooltip.
    QString shown = text;
    const QFontMetrics metrics(lblContagem->font());
    const int lines = std::max(1, lblContagem->height() / metrics.lineSpacing());
    const QRect room(0, 0, lblContagem->width(), metrics.lineSpacing() * lines);
    while (shown.size() > 1 && metrics.boundingRect(room, Qt::TextWordWrap, shown).height() > room.height())
        shown = shown.left(shown.size() - 2) + u'…';
    lblContagem->setText(shown);
    lblContagem->setToolTip(tip.isEmpty() ? (shown == text ? QString() : text) : tip);
    lblContagem->setAccessibleDescription(tip.isEmpty() ? text : tip);
}
