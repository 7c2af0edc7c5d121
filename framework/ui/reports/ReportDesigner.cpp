#include "ReportDesigner.h"
#include "data/SqlDialect.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/TfrmDadosGerRel.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "core/SafeFile.h"
#include "ui/controls/ScreenFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Report {
namespace {
// The query-text variants in the order the designer lists them.
QString variantKey(int index)
{
    const auto& all = QueryVariants::all();
    return index >= 0 && index < int(all.size()) ? QueryVariants::key(all[size_t(index)]) : QString();
}

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QDoubleSpinBox* spin(const char* name, double max, double step = 0.5)
{
    auto* s = named(new QDoubleSpinBox, name);
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSingleStep(step);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

// The kinds in the user's words, in the order of their types; the file keeps its own keys.
struct ItemKind
{
    ItemType type;
    const char* label;
    const char* description;
};
const ItemKind kItemKinds[] = {
    {ItemType::Text, "Texto", "Texto fixo"},
    {ItemType::Field, "Campo", "Campo da consulta"},
    {ItemType::Parameter, "Parâmetro", "Parâmetro da consulta"},
    {ItemType::PageNumber, "Número da página", "Número da página"},
    {ItemType::Date, "Data", "Data de emissão"},
    {ItemType::Line, "Linha", "Linha"},
    {ItemType::Box, "Retângulo", "Retângulo"},
    {ItemType::Count, "Contagem", "Contagem de linhas"},
    {ItemType::Sum, "Soma", "Soma de um campo"},
    {ItemType::PageOfPages, "Página N de M", "Página N de M (o total de páginas)"},
};
const std::pair<BandType, const char*> kBandLabels[] = {
    {BandType::Title, "Título"},
    {BandType::PageHeader, "Cabeçalho de página"},
    {BandType::GroupHeader, "Cabeçalho do grupo"},
    {BandType::Detail, "Detalhe"},
    {BandType::GroupFooter, "Rodapé do grupo"},
    {BandType::Summary, "Resumo"},
    {BandType::PageFooter, "Rodapé de página"},
};
// Paper by the names the user knows; A-sizes are named alike.
const std::pair<QPageSize::PageSizeId, const char*> kPaperLabels[] = {
    {QPageSize::Letter, "Carta"},
    {QPageSize::Legal, "Ofício"},
};

QString itemKindLabel(ItemType type)
{
    for (const ItemKind& k : kItemKinds)
        if (k.type == type)
            return QString::fromUtf8(k.label);
    return {};
}

QString bandKindLabel(BandType type)
{
    for (const auto& [t, label] : kBandLabels)
        if (t == type)
            return QString::fromUtf8(label);
    return {};
}

QString paperLabel(const QString& key)
{
    for (const auto& [id, label] : kPaperLabels)
        if (pageSizeName(id) == key)
            return QString::fromUtf8(label);
    return key;
}

QString itemLabel(const Item& i)
{
    QString what = i.type == ItemType::Text ? i.text.left(30) : i.name;
    if (what.trimmed().isEmpty())
        what = i.text.left(30);
    what = what.trimmed();
    return what.isEmpty() ? itemKindLabel(i.type) : QStringLiteral("%1: %2").arg(itemKindLabel(i.type), what);
}

QString groupLabel(const Group& g)
{
    return QStringLiteral("%1: %2").arg(g.name, g.expression);
}

QString bandLabel(const Band& b)
{
    return b.group.isEmpty() ? bandKindLabel(b.type) : QStringLiteral("%1 (%2)").arg(bandKindLabel(b.type), b.group);
}
} // namespace

ReportDesigner::ReportDesigner(TfrmDadosGerRel& window, const Definition& definition, const QString& path)
    : QWidget(&window, Qt::Window), m_window(window), m_def(definition), m_path(path)
{
    setObjectName(QStringLiteral("frmReportDesigner"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    loadDefinition();
    // Room for the editors and the whole title, within the screen.
    const QWidget* editors = findChild<QScrollArea*>(QStringLiteral("scrEditores"))->widget();
    const QSize room = editors->sizeHint() + QSize(24, 24 + layout()->itemAt(1)->sizeHint().height());
    resize(ScreenFit::preferredOnScreen(
        this, QSize(std::max({1000, room.width(), ScreenFit::titleWidth(this)}), std::max(720, room.height()))));
}

void ReportDesigner::buildUi()
{
    setWindowTitle(QStringLiteral("Editar relatório: %1").arg(QFileInfo(m_path).fileName()));
    edtTitulo = named(new QLineEdit, "edtTitulo");
    cbbPapel = named(new QComboBox, "cbbPapel");
    for (const QString& key : pageSizeNames())
        cbbPapel->addItem(paperLabel(key), key);
    cbbOrientacao = named(new QComboBox, "cbbOrientacao");
    cbbOrientacao->addItems({QStringLiteral("Retrato"), QStringLiteral("Paisagem")});
    speMargemEsquerda = spin("speMargemEsquerda", 100);
    speMargemSuperior = spin("speMargemSuperior", 100);
    speMargemDireita = spin("speMargemDireita", 100);
    speMargemInferior = spin("speMargemInferior", 100);

    auto* page = new QGroupBox(QStringLiteral("Relatório e página"));
    auto* pageForm = new QFormLayout(page);
    pageForm->addRow(QStringLiteral("&Título:"), edtTitulo);
    pageForm->addRow(QStringLiteral("&Papel:"), cbbPapel);
    pageForm->addRow(QStringLiteral("&Orientação:"), cbbOrientacao);
    auto* margins = new QHBoxLayout;
    for (QDoubleSpinBox* s : {speMargemEsquerda, speMargemSuperior, speMargemDireita, speMargemInferior})
        margins->addWidget(s);
    pageForm->addRow(QStringLiteral("Margens (esq., sup., dir., inf.):"), margins);

    cbbBanco = named(new QComboBox, "cbbBanco");
    for (const QueryVariant v : QueryVariants::all())
        cbbBanco->addItem(QueryVariants::label(v));
    // The report's rows, or the plain SELECT a count reads where the report's text is one no count wraps.
    cbbTexto = named(new QComboBox, "cbbTexto");
    cbbTexto->addItems({QStringLiteral("Linhas do relatório"), QStringLiteral("Contagem (opcional)")});
    memSQL = named(new QPlainTextEdit, "memSQL");
    memSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    memSQL->setTabChangesFocus(true); // else a keyboard user never gets past it to the buttons
    memSQL->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    lstParametros = named(new QListWidget, "lstParametros");
    lstParametros->setMaximumWidth(180);
    auto* query = new QGroupBox(QStringLiteral("Consulta"));
    auto* queryLayout = new QGridLayout(query);
    auto* bancoLabel = new QLabel(QStringLiteral("&Banco de dados:"));
    bancoLabel->setBuddy(cbbBanco); // else the ampersand shows
    auto* textoLabel = new QLabel(QStringLiteral("Texto &de:"));
    textoLabel->setBuddy(cbbTexto);
    auto* choice = new QHBoxLayout;
    choice->addWidget(cbbBanco, 1);
    choice->addWidget(textoLabel);
    choice->addWidget(cbbTexto, 1);
    queryLayout->addWidget(bancoLabel, 0, 0);
    queryLayout->addLayout(choice, 0, 1);
    queryLayout->addWidget(new QLabel(QStringLiteral("Parâmetros:")), 0, 2);
    queryLayout->addWidget(memSQL, 1, 0, 1, 2);
    queryLayout->addWidget(lstParametros, 1, 2);

    trvFaixas = named(new QTreeWidget, "trvFaixas");
    trvFaixas->setHeaderLabel(QStringLiteral("Faixas e itens"));
    cbbTipoFaixa = named(new QComboBox, "cbbTipoFaixa");
    for (BandType t : {BandType::Title, BandType::PageHeader, BandType::Detail, BandType::Summary, BandType::PageFooter})
        cbbTipoFaixa->addItem(bandKindLabel(t), static_cast<int>(t));
    auto* addBandButton = named(new QPushButton(QStringLiteral("Nova &faixa")), "btnNovaFaixa");
    auto* addItemButton = named(new QPushButton(QStringLiteral("Novo &item")), "btnNovoItem");
    auto* removeItemButton = named(new QPushButton(QStringLiteral("E&xcluir item")), "btnExcluirItem");

    speAlturaFaixa = spin("speAlturaFaixa", 1000);
    cbbTipoItem = named(new QComboBox, "cbbTipoItem");
    for (const ItemKind& k : kItemKinds) {
        cbbTipoItem->addItem(QString::fromUtf8(k.label), static_cast<int>(k.type));
        cbbTipoItem->setItemData(cbbTipoItem->count() - 1, QString::fromUtf8(k.description), Qt::ToolTipRole);
    }
    edtTexto = named(new QLineEdit, "edtTexto");
    edtNome = named(new QLineEdit, "edtNome");
    edtFormato = named(new QLineEdit, "edtFormato");
    speX = spin("speX", 1000);
    speY = spin("speY", 1000);
    speLargura = spin("speLargura", 1000);
    speAltura = spin("speAltura", 1000);
    speFonte = named(new QDoubleSpinBox, "speFonte");
    speFonte->setRange(0, 72);
    speFonte->setSuffix(QStringLiteral(" pt"));
    chkNegrito = named(new QCheckBox(QStringLiteral("&Negrito")), "chkNegrito");
    chkItalico = named(new QCheckBox(QStringLiteral("Itá&lico")), "chkItalico");
    chkQuebrarLinhas = named(new QCheckBox(QStringLiteral("&Quebrar linhas (a faixa cresce)")), "chkQuebrarLinhas");
    chkQuebrarLinhas->setToolTip(QStringLiteral("Campo: um valor mais largo que o item continua nas linhas seguintes; "
                                                "a faixa cresce e os itens abaixo descem."));
    chkManterAnterior = named(new QCheckBox(QStringLiteral("&Manter com a faixa anterior")), "chkManterAnterior");
    chkManterAnterior->setToolTip(QStringLiteral("Rodapé de grupo e resumo: nunca sozinhos no alto de uma página; a "
                                                 "última linha de detalhe vai junto para a página seguinte."));
    cbbAlinhamento = named(new QComboBox, "cbbAlinhamento");
    cbbAlinhamento->addItems({QStringLiteral("Esquerda"), QStringLiteral("Centro"), QStringLiteral("Direita")});

    auto* props = new QGroupBox(QStringLiteral("Propriedades"));
    auto* propsForm = new QFormLayout(props);
    propsForm->addRow(QStringLiteral("Altura da faixa:"), speAlturaFaixa);
    propsForm->addRow(chkManterAnterior);
    propsForm->addRow(QStringLiteral("Tipo do item:"), cbbTipoItem);
    propsForm->addRow(QStringLiteral("Texto / prefixo:"), edtTexto);
    propsForm->addRow(QStringLiteral("Campo / parâmetro:"), edtNome);
    propsForm->addRow(QStringLiteral("Formato:"), edtFormato);
    propsForm->addRow(QStringLiteral("X:"), speX);
    propsForm->addRow(QStringLiteral("Y:"), speY);
    propsForm->addRow(QStringLiteral("Largura:"), speLargura);
    propsForm->addRow(QStringLiteral("Altura:"), speAltura);
    propsForm->addRow(QStringLiteral("Fonte:"), speFonte);
    propsForm->addRow(chkNegrito, chkItalico);
    propsForm->addRow(chkQuebrarLinhas);
    propsForm->addRow(QStringLiteral("Alinhamento:"), cbbAlinhamento);

    auto* bandsBox = new QWidget;
    auto* bandsLayout = new QVBoxLayout(bandsBox);
    bandsLayout->addWidget(trvFaixas);
    auto* bandButtons = new QHBoxLayout;
    bandButtons->addWidget(cbbTipoFaixa);
    bandButtons->addWidget(addBandButton);
    bandButtons->addWidget(addItemButton);
    bandButtons->addWidget(removeItemButton);
    bandsLayout->addLayout(bandButtons);

    lstGrupos = named(new QListWidget, "lstGrupos");
    edtExpressaoGrupo = named(new QLineEdit, "edtExpressaoGrupo");
    edtExpressaoGrupo->setPlaceholderText(QStringLiteral("CAMPO1+CAMPO2"));
    chkRepetirCabecalho = named(new QCheckBox(QStringLiteral("Repetir o &cabeçalho em cada página")), "chkRepetirCabecalho");
    chkGrupoEnvio = named(new QCheckBox(QStringLiteral("Grupo &de envio: cada valor recebe o seu documento")),
                          "chkGrupoEnvio");
    edtCampoCodigo = named(new QLineEdit, "edtCampoCodigo");
    edtCampoNome = named(new QLineEdit, "edtCampoNome");
    edtCampoEmail = named(new QLineEdit, "edtCampoEmail");
    edtCampoPeriodo = named(new QLineEdit, "edtCampoPeriodo");
    auto* addGroupButton = named(new QPushButton(QStringLiteral("Novo &grupo")), "btnNovoGrupo");
    auto* removeGroupButton = named(new QPushButton(QStringLiteral("Excluir gr&upo")), "btnExcluirGrupo");
    auto* groups = new QGroupBox(QStringLiteral("Grupos (do mais externo ao mais interno)"));
    auto* groupsLayout = new QVBoxLayout(groups);
    groupsLayout->addWidget(lstGrupos);
    auto* expressionLabel = new QLabel(QStringLiteral("Exp&ressão (campos unidos por '+'):"));
    expressionLabel->setBuddy(edtExpressaoGrupo);
    groupsLayout->addWidget(expressionLabel);
    groupsLayout->addWidget(edtExpressaoGrupo);
    groupsLayout->addWidget(chkRepetirCabecalho);
    groupsLayout->addWidget(chkGrupoEnvio);
    auto* recipient = new QFormLayout;
    recipient->addRow(QStringLiteral("Campo do código:"), edtCampoCodigo);
    recipient->addRow(QStringLiteral("Campo do nome:"), edtCampoNome);
    recipient->addRow(QStringLiteral("Campo do e-mail:"), edtCampoEmail);
    recipient->addRow(QStringLiteral("Campo do período:"), edtCampoPeriodo);
    groupsLayout->addLayout(recipient);
    auto* groupButtons = new QHBoxLayout;
    groupButtons->addWidget(addGroupButton);
    groupButtons->addWidget(removeGroupButton);
    groupsLayout->addLayout(groupButtons);

    auto* lower = new QSplitter;
    lower->addWidget(groups);
    lower->addWidget(bandsBox);
    lower->addWidget(props);

    auto* previewButton = named(new QPushButton(QStringLiteral("&Visualizar")), "btnVisualizar");
    auto* saveButton = named(new QPushButton(QStringLiteral("&Salvar")), "btnSalvar");
    auto* closeButton = named(new QPushButton(QStringLiteral("F&echar")), "btnFechar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(previewButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    // Esc closes as "Fechar" does, asking to save what changed.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    // The editors scroll where the screen is smaller than they need; the buttons stay in view.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(page);
    layout->addWidget(query, 2);
    layout->addWidget(lower, 3);
    auto* scroll = named(new QScrollArea, "scrEditores");
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addLayout(buttons);

    const auto edited = [this] {
        if (m_loading)
            return;
        m_def.title = edtTitulo->text();
        m_def.pageSize = pageSizeOf(cbbPapel->currentData().toString());
        m_def.orientation = cbbOrientacao->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
        m_def.margins = QMarginsF(speMargemEsquerda->value(), speMargemSuperior->value(), speMargemDireita->value(),
                                  speMargemInferior->value());
        setModified();
    };
    connect(edtTitulo, &QLineEdit::textEdited, this, edited);
    connect(cbbPapel, &QComboBox::currentIndexChanged, this, edited);
    connect(cbbOrientacao, &QComboBox::currentIndexChanged, this, edited);
    for (QDoubleSpinBox* s : {speMargemEsquerda, speMargemSuperior, speMargemDireita, speMargemInferior})
        connect(s, &QDoubleSpinBox::valueChanged, this, edited);
    connect(cbbBanco, &QComboBox::currentIndexChanged, this, [this] { loadQuery(); });
    connect(cbbTexto, &QComboBox::currentIndexChanged, this, [this] { loadQuery(); });
    connect(memSQL, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        const QString key = variantKey(cbbBanco->currentIndex());
        const bool count = cbbTexto->currentIndex() == 1;
        const QString text = memSQL->toPlainText();
        const auto edited = [&](const QueryText& q) { return q.database == key && q.forCount == count; };
        auto it = std::find_if(m_def.queries.begin(), m_def.queries.end(), edited);
        if (it == m_def.queries.end())
            m_def.queries.push_back({key, text, count});
        else
            it->text = text;
        // An emptied variant is no variant: the default text serves that database again (the report's
        // text, the count's).
        if ((count || !key.isEmpty()) && text.trimmed().isEmpty())
            m_def.queries.erase(std::remove_if(m_def.queries.begin(), m_def.queries.end(), edited),
                                m_def.queries.end());
        refreshParameters();
        setModified();
    });
    connect(trvFaixas, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    connect(speAlturaFaixa, &QDoubleSpinBox::valueChanged, this, [this] { bandEdited(); });
    connect(chkManterAnterior, &QCheckBox::toggled, this, [this] { bandEdited(); });
    for (QLineEdit* e : {edtTexto, edtNome, edtFormato})
        connect(e, &QLineEdit::textEdited, this, [this] { itemEdited(); });
    for (QDoubleSpinBox* s : {speX, speY, speLargura, speAltura, speFonte})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { itemEdited(); });
    for (QCheckBox* c : {chkNegrito, chkItalico, chkQuebrarLinhas})
        connect(c, &QCheckBox::toggled, this, [this] { itemEdited(); });
    for (QComboBox* c : {cbbTipoItem, cbbAlinhamento})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { itemEdited(); });
    connect(addBandButton, &QPushButton::clicked, this, [this] { Dispatch::guard([this] { addBand(); }); });
    connect(addItemButton, &QPushButton::clicked, this, [this] { Dispatch::guard([this] { addItem(); }); });
    connect(removeItemButton, &QPushButton::clicked, this, [this] { Dispatch::guard([this] { removeItem(); }); });
    connect(lstGrupos, &QListWidget::currentRowChanged, this, [this] { groupSelected(); });
    connect(edtExpressaoGrupo, &QLineEdit::textEdited, this, [this] { groupEdited(); });
    connect(chkRepetirCabecalho, &QCheckBox::toggled, this, [this] { groupEdited(); });
    connect(chkGrupoEnvio, &QCheckBox::toggled, this, [this] { groupEdited(); });
    for (QLineEdit* field : {edtCampoCodigo, edtCampoNome, edtCampoEmail, edtCampoPeriodo})
        connect(field, &QLineEdit::textEdited, this, [this] { groupEdited(); });
    connect(addGroupButton, &QPushButton::clicked, this, [this] { Dispatch::guard([this] { addGroup(); }); });
    connect(removeGroupButton, &QPushButton::clicked, this, [this] { Dispatch::guard([this] { removeGroup(); }); });
    connect(previewButton, &QPushButton::clicked, this, [this] { Dispatch::guard([this] { previewReport(); }); });
    connect(saveButton, &QPushButton::clicked, this, [this] { Dispatch::guard([this] { save(); }); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void ReportDesigner::loadDefinition()
{
    m_loading = true;
    edtTitulo->setText(m_def.title);
    cbbPapel->setCurrentIndex(std::max(0, cbbPapel->findData(pageSizeName(m_def.pageSize))));
    cbbOrientacao->setCurrentIndex(m_def.orientation == QPageLayout::Landscape ? 1 : 0);
    speMargemEsquerda->setValue(m_def.margins.left());
    speMargemSuperior->setValue(m_def.margins.top());
    speMargemDireita->setValue(m_def.margins.right());
    speMargemInferior->setValue(m_def.margins.bottom());
    m_loading = false;
    loadQuery();
    refreshGroups();
    refreshTree();
}

void ReportDesigner::loadQuery()
{
    m_loading = true;
    const QString key = variantKey(cbbBanco->currentIndex());
    const auto own = std::find_if(m_def.queries.begin(), m_def.queries.end(),
                                  [&](const QueryText& q) { return q.database == key && q.forCount; });
    memSQL->setPlainText(cbbTexto->currentIndex() == 1 ? (own == m_def.queries.end() ? QString() : own->text)
                                                       : m_def.queryFor(key));
    m_loading = false;
    refreshParameters();
}

void ReportDesigner::refreshParameters()
{
    lstParametros->clear();
    // A Firebird block's own :VARIABLES are no parameters.
    const bool firebird = QueryVariants::ofKey(variantKey(cbbBanco->currentIndex())) == QueryVariant::InterBase;
    lstParametros->addItems(
        TParams::parseNames(memSQL->toPlainText(), firebird ? SqlDialect::Firebird : SqlDialect::Standard));
}

void ReportDesigner::refreshTree()
{
    m_loading = true;
    trvFaixas->clear();
    for (size_t b = 0; b < m_def.bands.size(); ++b) {
        auto* node = new QTreeWidgetItem(trvFaixas, {bandLabel(m_def.bands[b])});
        node->setData(0, Qt::UserRole, static_cast<int>(b));
        node->setData(0, Qt::UserRole + 1, -1);
        for (size_t i = 0; i < m_def.bands[b].items.size(); ++i) {
            auto* leaf = new QTreeWidgetItem(node, {itemLabel(m_def.bands[b].items[i])});
            leaf->setData(0, Qt::UserRole, static_cast<int>(b));
            leaf->setData(0, Qt::UserRole + 1, static_cast<int>(i));
        }
    }
    trvFaixas->expandAll();
    m_loading = false;
    selectionChanged();
}

Band* ReportDesigner::currentBand()
{
    const QTreeWidgetItem* node = trvFaixas->currentItem();
    if (!node)
        return nullptr;
    return &m_def.bands.at(static_cast<size_t>(node->data(0, Qt::UserRole).toInt()));
}

Item* ReportDesigner::currentItem()
{
    const QTreeWidgetItem* node = trvFaixas->currentItem();
    Band* band = currentBand();
    if (!band || node->data(0, Qt::UserRole + 1).toInt() < 0)
        return nullptr;
    return &band->items.at(static_cast<size_t>(node->data(0, Qt::UserRole + 1).toInt()));
}

void ReportDesigner::selectionChanged()
{
    if (m_loading)
        return;
    m_loading = true;
    const Band* band = currentBand();
    const Item* item = currentItem();
    speAlturaFaixa->setEnabled(band);
    speAlturaFaixa->setValue(band ? band->height : 0);
    const bool keeps = band && (band->type == BandType::GroupFooter || band->type == BandType::Summary);
    chkManterAnterior->setEnabled(keeps);
    chkManterAnterior->setChecked(keeps && band->keepWithPrevious);
    for (QWidget* w : std::initializer_list<QWidget*>{cbbTipoItem, edtTexto, edtNome, edtFormato, speX, speY, speLargura,
                                                      speAltura, speFonte, chkNegrito, chkItalico, cbbAlinhamento})
        w->setEnabled(item);
    const Item blank;
    const Item& i = item ? *item : blank;
    cbbTipoItem->setCurrentIndex(cbbTipoItem->findData(static_cast<int>(i.type)));
    edtTexto->setText(i.text);
    edtNome->setText(i.name);
    edtFormato->setText(i.format);
    speX->setValue(i.x);
    speY->setValue(i.y);
    speLargura->setValue(i.width);
    speAltura->setValue(i.height);
    speFonte->setValue(i.fontSize);
    chkNegrito->setChecked(i.bold);
    chkItalico->setChecked(i.italic);
    chkQuebrarLinhas->setEnabled(item && i.type == ItemType::Field);
    chkQuebrarLinhas->setChecked(i.wrap);
    cbbAlinhamento->setCurrentIndex(i.alignment & Qt::AlignHCenter ? 1 : i.alignment & Qt::AlignRight ? 2 : 0);
    m_loading = false;
}

void ReportDesigner::itemEdited()
{
    Item* item = currentItem();
    if (m_loading || !item)
        return;
    item->type = static_cast<ItemType>(cbbTipoItem->currentData().toInt());
    item->text = edtTexto->text();
    item->name = edtNome->text().trimmed();
    item->format = edtFormato->text().trimmed();
    item->x = speX->value();
    item->y = speY->value();
    item->width = speLargura->value();
    item->height = speAltura->value();
    item->fontSize = speFonte->value();
    item->bold = chkNegrito->isChecked();
    item->italic = chkItalico->isChecked();
    item->wrap = item->type == ItemType::Field && chkQuebrarLinhas->isChecked();
    chkQuebrarLinhas->setEnabled(item->type == ItemType::Field);
    const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    item->alignment = h[std::clamp(cbbAlinhamento->currentIndex(), 0, 2)] | Qt::AlignVCenter;
    trvFaixas->currentItem()->setText(0, itemLabel(*item));
    setModified();
}

void ReportDesigner::bandEdited()
{
    Band* band = currentBand();
    if (m_loading || !band)
        return;
    band->height = speAlturaFaixa->value();
    band->keepWithPrevious = chkManterAnterior->isEnabled() && chkManterAnterior->isChecked();
    setModified();
}

void ReportDesigner::addItem()
{
    Band* band = currentBand();
    if (!band)
        throw EUserError(QStringLiteral("Escolha a faixa que recebe o novo item."));
    Item item;
    item.text = QStringLiteral("Texto");
    item.width = 40;
    item.height = std::min(5.0, std::max(band->height, 1.0));
    band->items.push_back(item);
    const int b = static_cast<int>(band - m_def.bands.data());
    setModified();
    refreshTree();
    QTreeWidgetItem* node = trvFaixas->topLevelItem(b);
    trvFaixas->setCurrentItem(node->child(node->childCount() - 1));
}

void ReportDesigner::removeItem()
{
    Item* item = currentItem();
    if (!item)
        throw EUserError(QStringLiteral("Escolha o item a excluir."));
    Band* band = currentBand();
    band->items.erase(band->items.begin() + (item - band->items.data()));
    setModified();
    refreshTree();
}

void ReportDesigner::addBand()
{
    const auto type = static_cast<BandType>(cbbTipoFaixa->currentData().toInt());
    if (m_def.band(type))
        throw EUserError(QStringLiteral("O relatório já tem a faixa \"%1\".").arg(bandKindLabel(type)));
    Band band;
    band.type = type;
    band.height = 8;
    m_def.bands.push_back(band);
    setModified();
    refreshTree();
    trvFaixas->setCurrentItem(trvFaixas->topLevelItem(trvFaixas->topLevelItemCount() - 1));
}

void ReportDesigner::refreshGroups()
{
    m_loading = true;
    lstGrupos->clear();
    for (const Group& g : m_def.groups)
        lstGrupos->addItem(groupLabel(g));
    m_loading = false;
    groupSelected();
}

Group* ReportDesigner::currentGroup()
{
    const int row = lstGrupos->currentRow();
    return row < 0 || row >= static_cast<int>(m_def.groups.size()) ? nullptr : &m_def.groups[static_cast<size_t>(row)];
}

void ReportDesigner::groupSelected()
{
    if (m_loading)
        return;
    m_loading = true;
    const Group* group = currentGroup();
    edtExpressaoGrupo->setEnabled(group);
    chkRepetirCabecalho->setEnabled(group);
    edtExpressaoGrupo->setText(group ? group->expression : QString());
    chkRepetirCabecalho->setChecked(group && group->repeatHeader);
    chkGrupoEnvio->setEnabled(group);
    chkGrupoEnvio->setChecked(group && group->delivery);
    const std::pair<QLineEdit*, QString> fields[] = {{edtCampoCodigo, group ? group->codeField : QString()},
                                                     {edtCampoNome, group ? group->nameField : QString()},
                                                     {edtCampoEmail, group ? group->emailField : QString()},
                                                     {edtCampoPeriodo, group ? group->periodField : QString()}};
    for (const auto& [edit, value] : fields) {
        edit->setEnabled(group && group->delivery);
        edit->setText(value);
    }
    m_loading = false;
}

void ReportDesigner::groupEdited()
{
    Group* group = currentGroup();
    if (m_loading || !group)
        return;
    group->expression = edtExpressaoGrupo->text().trimmed();
    group->repeatHeader = chkRepetirCabecalho->isChecked();
    // One delivery group: marking one clears the others.
    if (chkGrupoEnvio->isChecked() && !group->delivery)
        for (Group& other : m_def.groups)
            other.delivery = false;
    group->delivery = chkGrupoEnvio->isChecked();
    group->codeField = edtCampoCodigo->text().trimmed();
    group->nameField = edtCampoNome->text().trimmed();
    group->emailField = edtCampoEmail->text().trimmed();
    group->periodField = edtCampoPeriodo->text().trimmed();
    for (QLineEdit* edit : {edtCampoCodigo, edtCampoNome, edtCampoEmail, edtCampoPeriodo})
        edit->setEnabled(group->delivery);
    lstGrupos->currentItem()->setText(groupLabel(*group));
    setModified();
}

// A new group is the innermost: its header goes just above the detail band, its footer just below.
void ReportDesigner::addGroup()
{
    QString name;
    if (!Dialogs::service().askText(QStringLiteral("Novo grupo"), QStringLiteral("Nome do grupo:"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty())
        throw EUserError(QStringLiteral("Informe o nome do grupo."));
    for (const Group& g : m_def.groups)
        if (g.name.compare(name, Qt::CaseInsensitive) == 0)
            throw EUserError(QStringLiteral("O relatório já tem o grupo \"%1\".").arg(name));
    QString expression;
    if (!Dialogs::service().askText(QStringLiteral("Novo grupo"),
                                    QStringLiteral("Expressão do grupo \"%1\" (campos unidos por '+'):").arg(name), expression))
        return;
    Group group;
    group.name = name;
    group.expression = expression.trimmed();
    m_def.groups.push_back(group);

    Band header;
    header.type = BandType::GroupHeader;
    header.group = name;
    header.height = 7;
    Item field;
    field.type = ItemType::Field;
    field.name = group.expression.section(u'+', 0, 0).trimmed();
    field.y = 1;
    field.width = 60;
    field.height = 5;
    field.bold = true;
    if (!field.name.isEmpty())
        header.items.push_back(field);
    Band footer;
    footer.type = BandType::GroupFooter;
    footer.group = name;
    footer.height = 7;
    Item count;
    count.type = ItemType::Count;
    count.text = QStringLiteral("Itens: ");
    count.group = name;
    count.y = 1;
    count.width = 60;
    count.height = 5;
    footer.items.push_back(count);

    const auto detail = std::find_if(m_def.bands.begin(), m_def.bands.end(), [](const Band& b) { return b.type == BandType::Detail; });
    if (detail == m_def.bands.end()) {
        m_def.bands.push_back(header);
        m_def.bands.push_back(footer);
    } else {
        const auto at = m_def.bands.insert(detail, header);
        m_def.bands.insert(at + 2, footer);
    }
    setModified();
    refreshGroups();
    refreshTree();
    lstGrupos->setCurrentRow(lstGrupos->count() - 1);
    edtExpressaoGrupo->setFocus();
}

void ReportDesigner::removeGroup()
{
    const Group* group = currentGroup();
    if (!group)
        throw EUserError(QStringLiteral("Escolha o grupo a excluir."));
    const QString name = group->name;
    m_def.groups.erase(m_def.groups.begin() + (group - m_def.groups.data()));
    m_def.bands.erase(std::remove_if(m_def.bands.begin(), m_def.bands.end(),
                                     [&](const Band& b) { return !b.group.isEmpty() && b.group.compare(name, Qt::CaseInsensitive) == 0; }),
                      m_def.bands.end());
    setModified();
    refreshGroups();
    refreshTree();
}

void ReportDesigner::setModified()
{
    m_modified = true;
    setWindowTitle(QStringLiteral("Editar relatório: %1 *").arg(QFileInfo(m_path).fileName()));
}

bool ReportDesigner::validated()
{
    try {
        parse(serialize(m_def), QFileInfo(m_path).fileName());
    } catch (const EDefinitionError& e) {
        Dialogs::service().showError(e.text());
        return false;
    }
    return true;
}

bool ReportDesigner::save()
{
    m_def.title = m_def.title.simplified();
    if (m_def.title.isEmpty()) {
        Dialogs::service().showError(QStringLiteral("Informe o título do relatório."));
        return false;
    }
    if (!validated())
        return false;
    bool taken = false;
    {
        // Another process may be saving a copy under this title right now; no message while held.
        const Report::Store store(QFileInfo(m_path).absolutePath());
        const FolderLock lock(store.folder(), Report::Store::lockFileName(m_def.code));
        taken = store.titleTaken(m_def.code, m_def.title, m_path);
        if (!taken)
            Report::save(m_def, m_path);
    }
    if (taken) {
        Dialogs::service().showError(
            QStringLiteral("Já existe um relatório com o título \"%1\".").arg(m_def.title));
        return false;
    }
    m_modified = false;
    setWindowTitle(QStringLiteral("Editar relatório: %1").arg(QFileInfo(m_path).fileName()));
    ReportActions::fillReportList(m_window);
    const int index = m_window.cbbReportNames->findData(m_path);
    if (index >= 0)
        m_window.cbbReportNames->setCurrentIndex(index);
    return true;
}

void ReportDesigner::previewReport()
{
    if (validated())
        ReportActions::previewDefinition(m_window, m_def);
}

void ReportDesigner::closeEvent(QCloseEvent* event)
{
    if (m_modified &&
        !Dialogs::service().confirm(QStringLiteral("O relatório \"%1\" foi alterado. Sair sem salvar as alterações?").arg(m_def.title))) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace Report
