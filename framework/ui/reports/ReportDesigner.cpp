/*
 * Lets the user edit one report definition, with property panels, a design canvas, a live first
 * page and a list of problems side by side. Edits from the panels, the canvas and the menus go
 * through change(), which works on a copy and pushes a DefinitionStep; pushing runs redo(), which
 * calls applyDefinition(), so m_def is current again when change() returns. Tree and canvas share
 * m_selection and m_currentBand, kept in step by selectionChanged() and canvasSelected().
 * m_loading and m_syncing keep a refresh of the widgets from counting as an edit. save() checks
 * the definition before writing it under the folder's lock.
 */
#include "ReportDesigner.h"
#include "data/SqlDialect.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/TfrmDadosGerRel.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "core/SafeFile.h"
#include "ui/controls/ScreenFit.h"
#include "ui/reports/LivePreview.h"
#include "data/DBGeral.h"
#include "reports/ReportEngine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUndoCommand>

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
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Report {
namespace {
// The query-text variants in the order the designer lists them.
QString variantKey(int index)
{
    // The index is a position in QueryVariants::all(), the order in which cbbBanco is filled, so
    // the two must stay alike. An index out of range, such as the -1 of a combo box with no
    // choice, gives the empty key.
    const auto& all = QueryVariants::all();
    return index >= 0 && index < int(all.size()) ? QueryVariants::key(all[size_t(index)]) : QString();
}

// Sets the object name and hands the widget back, so that it can be created and named in one
// expression. For the item editors and the margins the name is also part of the undo merge key, so
// two of them must not share one.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A box for millimetres from 0 to max. QDoubleSpinBox clamps to the range and rounds to the
// decimals set here, so 12.34 put into it reads back as 12.3.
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
    // Both texts are UTF-8 with accents, so they are read with QString::fromUtf8 and not as
    // Latin-1.
    const char* label;
    const char* description;
};
// The order here is the order shown in cbbTipoItem. Each entry of the combo box carries its
// ItemType as data and itemEdited() reads that data, so the rows can be reordered without changing
// what an item becomes.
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
// Group bands have labels here because the tree and the messages name them, though cbbTipoFaixa
// does not offer them: they are made by addGroup() together with their group.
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

// A type with no row in kItemKinds gives an empty text, and itemLabel() would then start with a
// bare colon; a new item type needs its row there.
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

// Compares by the key that pageSizeName() gives each labelled size; a paper without a label of its
// own is shown by its key.
QString paperLabel(const QString& key)
{
    for (const auto& [id, label] : kPaperLabels)
        if (pageSizeName(id) == key)
            return QString::fromUtf8(label);
    return key;
}

// The text of an item's node in the tree: a Text item shows its text, the others their name, or
// their text when the name is blank. A field NMFORNEC gives "Campo: NMFORNEC", a count without a
// name but with the text "Itens: " gives "Contagem: Itens:", and a line with neither gives just
// "Linha".
QString itemLabel(const Item& i)
{
    QString what = i.type == ItemType::Text ? i.text.left(30) : i.name;
    if (what.trimmed().isEmpty())
        what = i.text.left(30);
    what = what.trimmed();
    // Both values go into one arg() call, which fills the markers in a single pass; with chained
    // calls a "%2" typed by the user into the item's text could be taken for a marker.
    return what.isEmpty() ? itemKindLabel(i.type) : QStringLiteral("%1: %2").arg(itemKindLabel(i.type), what);
}

// An item as the undo menu names it: "campo NMFORNEC", "texto "Código"", "linha".
QString itemName(const Item& i)
{
    switch (i.type) {
    case ItemType::Field:
        return QStringLiteral("campo %1").arg(i.name);
    case ItemType::Parameter:
        return QStringLiteral("parâmetro %1").arg(i.name);
    case ItemType::Sum:
        return QStringLiteral("soma de %1").arg(i.name);
    case ItemType::Text: {
        const QString t = i.text.simplified();
        // Keeps the undo menu narrow: a text of up to 24 characters is shown whole, one of 30
        // becomes its first 23 and an ellipsis, 24 in all.
        return QStringLiteral("texto \"%1\"").arg(t.size() > 24 ? t.left(23) + u'…' : t);
    }
    default:
        return itemKindLabel(i.type).toLower();
    }
}

// The query's columns, dragged onto the canvas as the name of the field they become.
class ColumnList final : public QListWidget
{
public:
    ColumnList() { setDragEnabled(true); }

protected:
    // Carries the column name twice: in the canvas's own format, which marks it as a field, and as
    // plain text, which a text box can take. Only the first item dragged counts. The caller owns
    // the object returned.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* data = new QMimeData;
        if (!items.isEmpty()) {
            data->setData(DesignCanvas::fieldMimeType(), items.first()->text().toUtf8());
            data->setText(items.first()->text());
        }
        return data;
    }
    QStringList mimeTypes() const override { return {DesignCanvas::fieldMimeType()}; }
};

// Presses of the arrow keys in a row on the same items make one step to undo.
QString nudgeKey(bool resize, const std::vector<ItemRef>& items)
{
    // Builds the merge key from the kind of key press and the items touched: moving items 2 and 3
    // of band 1 gives "keys-move:1.2:1.3". Resizing the same items gives another key, so a move
    // and a resize stay separate steps.
    QString key = resize ? QStringLiteral("keys-size") : QStringLiteral("keys-move");
    for (const ItemRef& r : items)
        key += QStringLiteral(":%1.%2").arg(r.band).arg(r.item);
    return key;
}

// The items copied: a definition of their own (one band), so that what is pasted is read as a file is.
QString clipboardType()
{
    // copyItems() and pasteItems() must use the same type: a clipboard without it is ignored by
    // pasteItems().
    return QStringLiteral("application/x-suprimentos-itens");
}

QString groupLabel(const Group& g)
{
    return QStringLiteral("%1: %2").arg(g.name, g.expression);
}

// A band of a group adds the group's name, since each group has a header and a footer of the same
// kind: "Cabeçalho do grupo (Fornecedor)".
QString bandLabel(const Band& b)
{
    return b.group.isEmpty() ? bandKindLabel(b.type) : QStringLiteral("%1 (%2)").arg(bandKindLabel(b.type), b.group);
}
} // namespace

// One change to the definition: the whole definition before and after it, and the selection with each.
class DefinitionStep final : public QUndoCommand
{
public:
    // Full copies rather than differences: a step can then be undone without knowing what kind of
    // edit it was, and the indexes in the selection always belong to the definition stored beside
    // them.
    struct State
    {
        Definition definition;
        std::vector<ItemRef> selection;
        // An index into definition.bands, or -1 when no band is chosen.
        int band = -1;
    };
    DefinitionStep(ReportDesigner& designer, State before, State after, const QString& name, const QString& merge,
                   ReportDesigner::Source source)
        : QUndoCommand(name), m_designer(designer), m_before(std::move(before)), m_after(std::move(after)),
          m_merge(merge), m_source(source)
    {
    }
    // QUndoStack tries to merge two steps only when their ids are equal and not -1. A step with an
    // empty merge key therefore always stands alone; the others share id 1 and are told apart by
    // their keys in mergeWith().
    int id() const override { return m_merge.isEmpty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // The cast holds because the ids matched and id 1 is given out by this class alone on this
        // stack.
        const auto* next = static_cast<const DefinitionStep*>(other);
        if (next->m_merge != m_merge)
            return false;
        // Keeps this step's own state before and takes the later state after. Typing "ABC" into a
        // title that was "X" leaves one step from "X" to "ABC", whose undo goes straight back to
        // "X".
        m_after = next->m_after;
        return true;
    }
    // Runs once as the step is pushed, and again at each "Refazer". The exchange leaves
    // Source::History behind, so a later redo reloads the panels as well, which by then may show
    // something else.
    void redo() override
    {
        // The first time, the panel that made the change keeps what the user is typing.
        const auto source = std::exchange(m_source, ReportDesigner::Source::History);
        m_designer.applyDefinition(m_after.definition, m_after.selection, m_after.band, source);
    }
    // Going back is always a reload from history: whichever panel made the edit still shows the
    // newer values and has to be filled again.
    void undo() override
    {
        m_designer.applyDefinition(m_before.definition, m_before.selection, m_before.band,
                                   ReportDesigner::Source::History);
    }

private:
    // A plain reference is enough, because the stack that owns the steps is a member of the
    // designer and goes with it.
    ReportDesigner& m_designer;
    State m_before, m_after;
    QString m_merge;
    ReportDesigner::Source m_source;
};

// A child of the report window but a window of its own, so it is destroyed with the report window
// and the reference m_window stays valid. ReportActions::edit() finds an open designer by the
// object name set here and raises it when it holds the same file.
ReportDesigner::ReportDesigner(TfrmDadosGerRel& window, const Definition& definition, const QString& path)
    : QWidget(&window, Qt::Window), m_window(window), m_def(definition), m_path(path)
{
    setObjectName(QStringLiteral("frmReportDesigner"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    // The widgets must exist before they are filled, and the canvas is shown after the panels.
    // Neither call goes through change(), so opening a report leaves no step to undo.
    loadDefinition();
    showCanvas();
    m_undo.setClean();
    connect(&m_undo, &QUndoStack::cleanChanged, this, [this] { setModified(); });
    // The whole screen a designer wants, within what the screen has.
    resize(ScreenFit::preferredOnScreen(this, QSize(std::max(1400, ScreenFit::titleWidth(this)), 900)));
    // Most of the width to the page; the first page with data and the properties beside it.
    const int w = width();
    // Shares out the width the window has just been given: at 1400 px, 700 go to the page, 280 to
    // the preview and 420 to the editors.
    m_splitter->setSizes({w * 50 / 100, w * 20 / 100, w * 30 / 100});
    // Starts the first preview run; later ones come from applyDefinition() and from changeEvent().
    pnlPrevia->show(m_def);
}

ReportDesigner::~ReportDesigner()
{
    // The stack says it is clean as it goes: nothing is left to hear it.
    m_undo.disconnect(this);
}

// Creates the editors, lays them out and connects them last. Building fires no edit, because the
// handlers are not yet attached when the combo boxes get their first entries.
void ReportDesigner::buildUi()
{
    setWindowTitle(QStringLiteral("Editar relatório: %1").arg(QFileInfo(m_path).fileName()));
    edtTitulo = named(new QLineEdit, "edtTitulo");
    cbbPapel = named(new QComboBox, "cbbPapel");
    for (const QString& key : pageSizeNames())
        cbbPapel->addItem(paperLabel(key), key);
    cbbOrientacao = named(new QComboBox, "cbbOrientacao");
    // Position 1 means landscape, both when loading the page and when reading it back.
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
    auto* margins = new QGridLayout;
    // Fills a grid of two columns: positions 0 to 3 land in (0,0), (0,1), (1,0) and (1,1), so left
    // and top share the first row, right and bottom the second.
    int at = 0;
    for (QDoubleSpinBox* s : {speMargemEsquerda, speMargemSuperior, speMargemDireita, speMargemInferior}) {
        margins->addWidget(s, at / 2, at % 2);
        ++at;
    }
    pageForm->addRow(QStringLiteral("Margens (esq., sup.,\ndir., inf.):"), margins);

    // Must be filled in the order of QueryVariants::all(), since variantKey() turns the current
    // position back into a key.
    cbbBanco = named(new QComboBox, "cbbBanco");
    for (const QueryVariant v : QueryVariants::all())
        cbbBanco->addItem(QueryVariants::label(v));
    // The report's rows, or the plain SELECT a count reads where the report's text is one no count wraps.
    cbbTexto = named(new QComboBox, "cbbTexto");
    // Position 1 is the count's text: loadQuery() and the handler of memSQL test for that number.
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
    // One choice a row, the parameters under the text: the panel stays as narrow as its other groups.
    queryLayout->addWidget(bancoLabel, 0, 0);
    queryLayout->addWidget(cbbBanco, 0, 1);
    queryLayout->addWidget(textoLabel, 1, 0);
    queryLayout->addWidget(cbbTexto, 1, 1);
    queryLayout->addWidget(memSQL, 2, 0, 1, 2);
    queryLayout->addWidget(new QLabel(QStringLiteral("Parâmetros:")), 3, 0, 1, 2);
    queryLayout->addWidget(lstParametros, 4, 0, 1, 2);

    trvFaixas = named(new QTreeWidget, "trvFaixas");
    trvFaixas->setHeaderLabel(QStringLiteral("Faixas e itens"));
    cbbTipoFaixa = named(new QComboBox, "cbbTipoFaixa");
    // Leaves out the two group bands, which need a group to belong to and are added by addGroup().
    // The band type travels as the entry's data, read back in addBand().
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
    // Positions 0, 1 and 2 are mapped to alignments by selectionChanged() and back by
    // itemEdited(); the order has to change in all three places or in none.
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
    // Two rows: the panel beside the page stays narrow.
    auto* bandButtons = new QGridLayout;
    bandButtons->addWidget(cbbTipoFaixa, 0, 0);
    bandButtons->addWidget(addBandButton, 0, 1);
    bandButtons->addWidget(addItemButton, 1, 0);
    bandButtons->addWidget(removeItemButton, 1, 1);
    bandsLayout->addLayout(bandButtons);

    lstGrupos = named(new QListWidget, "lstGrupos");
    edtExpressaoGrupo = named(new QLineEdit, "edtExpressaoGrupo");
    edtExpressaoGrupo->setPlaceholderText(QStringLiteral("CAMPO1+CAMPO2"));
    chkRepetirCabecalho = named(new QCheckBox(QStringLiteral("Repetir o &cabeçalho em cada página")), "chkRepetirCabecalho");
    chkGrupoEnvio = named(new QCheckBox(QStringLiteral("Grupo de envio")), "chkGrupoEnvio");
    chkGrupoEnvio->setToolTip(QStringLiteral("Cada valor do grupo recebe o seu documento"));
    chkGrupoEnvio->setAccessibleDescription(chkGrupoEnvio->toolTip());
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

    auto* buttons = new QHBoxLayout;
    auto* previewButton = named(new QPushButton(QStringLiteral("&Visualizar")), "btnVisualizar");
    auto* saveButton = named(new QPushButton(QStringLiteral("&Salvar")), "btnSalvar");
    auto* closeButton = named(new QPushButton(QStringLiteral("F&echar")), "btnFechar");
    buttons->addStretch();
    buttons->addWidget(previewButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    // Esc closes as "Fechar" does, asking to save what changed.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    // Has to come before the layouts below: it creates the canvas, the live preview, the zoom and
    // grid controls and the lists that they place.
    buildCanvas();
    auto* canvasPane = new QWidget;
    auto* canvasLayout = new QVBoxLayout(canvasPane);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    // Two short rows rather than one long one: the page keeps its room on a small screen.
    auto* viewBar = new QGridLayout;
    auto* zoomLabel = new QLabel(QStringLiteral("Zoom:"));
    zoomLabel->setBuddy(cbbZoom);
    viewBar->addWidget(zoomLabel, 0, 0);
    viewBar->addWidget(cbbZoom, 0, 1);
    viewBar->addWidget(chkGrade, 1, 0);
    viewBar->addWidget(speGrade, 1, 1);
    viewBar->setColumnStretch(2, 1);
    canvasLayout->addLayout(viewBar);
    canvasLayout->addWidget(gvwPagina, 1);
    canvasLayout->addWidget(lblSelecao);

    auto* previewPane = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(pnlPrevia, 3);
    auto* problemsLabel = new QLabel(QStringLiteral("Problemas antes de salvar:"));
    problemsLabel->setBuddy(lstProblemas);
    previewLayout->addWidget(problemsLabel);
    previewLayout->addWidget(lstProblemas, 1);

    auto* fields = new QGroupBox(QStringLiteral("Campos da consulta (arraste para a página ou Enter)"));
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->addWidget(lstCampos);

    // The editors scroll where the screen is smaller than they need; the buttons stay in view.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(props);
    layout->addWidget(bandsBox);
    layout->addWidget(fields);
    layout->addWidget(groups);
    layout->addWidget(page);
    layout->addWidget(query);
    auto* scroll = named(new QScrollArea, "scrEditores");
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The panel whole where the screen has room for it (no sideways scrolling from 1024 px up).
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() : 1024;
    // The width at which the editors need no sideways scrolling: the content's minimum, the
    // vertical scroll bar and 2 px. With a content of 380 and a bar of 16 that is 398; a screen
    // under 1000 px wide settles for 300 and scrolls.
    const int whole = content->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 2;
    scroll->setMinimumWidth(room >= 1000 ? whole : std::min(300, whole));

    auto* main = named(new QSplitter, "sptDesigner");
    main->addWidget(canvasPane);
    main->addWidget(previewPane);
    main->addWidget(scroll);
    // When the window grows, page and preview share the extra width five to two, and the editors
    // keep what they have.
    main->setStretchFactor(0, 5);
    main->setStretchFactor(1, 2);
    main->setStretchFactor(2, 0);
    main->setChildrenCollapsible(false);
    m_splitter = main;
    auto* outer = new QVBoxLayout(this);
    // The menu attaches actions and focus keys to the canvas, the tree and the list of columns, so
    // it is built once those exist.
    outer->setMenuBar(buildMenu());
    outer->addWidget(main, 1);
    outer->addLayout(buttons);

    // Writes the whole page panel at each edit, whichever control changed. The key names that
    // control: letters typed into the title merge into one step, while choosing a paper afterwards
    // starts another.
    const auto edited = [this](const QString& key) {
        if (m_loading)
            return;
        change(QStringLiteral("alterar o relatório e a página"), [this](Definition& d) {
            d.title = edtTitulo->text();
            d.pageSize = pageSizeOf(cbbPapel->currentData().toString());
            d.orientation = cbbOrientacao->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
            d.margins = QMarginsF(speMargemEsquerda->value(), speMargemSuperior->value(), speMargemDireita->value(),
                                  speMargemInferior->value());
        }, key, Source::Panel);
    };
    // textEdited comes from the user alone, whereas the change signals of the combo and spin boxes
    // also fire when loadDefinition() sets them; for those the test of m_loading is what stops a
    // load from becoming an edit.
    connect(edtTitulo, &QLineEdit::textEdited, this, [edited] { edited(QStringLiteral("titulo")); });
    connect(cbbPapel, &QComboBox::currentIndexChanged, this, [edited] { edited(QStringLiteral("papel")); });
    connect(cbbOrientacao, &QComboBox::currentIndexChanged, this, [edited] { edited(QStringLiteral("orientacao")); });
    for (QDoubleSpinBox* s : {speMargemEsquerda, speMargemSuperior, speMargemDireita, speMargemInferior})
        connect(s, &QDoubleSpinBox::valueChanged, this, [edited, s] { edited(s->objectName()); });
    // Another database or another kind of text changes what memSQL shows, not the definition, so
    // no step is made.
    connect(cbbBanco, &QComboBox::currentIndexChanged, this, [this] { loadQuery(); });
    connect(cbbTexto, &QComboBox::currentIndexChanged, this, [this] { loadQuery(); });
    connect(memSQL, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        // Taken from the controls before change() runs, so that the text is filed under the
        // database and kind it was typed for.
        const QString key = variantKey(cbbBanco->currentIndex());
        const bool count = cbbTexto->currentIndex() == 1;
        const QString text = memSQL->toPlainText();
        change(QStringLiteral("alterar a consulta"), [&](Definition& d) {
            const auto edited = [&](const QueryText& q) { return q.database == key && q.forCount == count; };
            // Looks for the entry with this database and kind. The first letter typed for a
            // database without a text of its own adds an entry; the next ones replace its text.
            auto it = std::find_if(d.queries.begin(), d.queries.end(), edited);
            if (it == d.queries.end())
                d.queries.push_back({key, text, count});
            else
                it->text = text;
            // An emptied variant is no variant: the default text serves that database again (the report's
            // text, the count's).
            if ((count || !key.isEmpty()) && text.trimmed().isEmpty())
                d.queries.erase(std::remove_if(d.queries.begin(), d.queries.end(), edited), d.queries.end());
        }, QStringLiteral("sql:") + key + (count ? QStringLiteral(":count") : QString()), Source::Panel);
        // The list is drawn from the text box, and an edit coming from the panel does not reload
        // the query, so it is refreshed here.
        refreshParameters();
    });
    connect(trvFaixas, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    connect(speAlturaFaixa, &QDoubleSpinBox::valueChanged, this, [this] { bandEdited(); });
    connect(chkManterAnterior, &QCheckBox::toggled, this, [this] { bandEdited(); });
    for (QLineEdit* e : {edtTexto, edtNome, edtFormato})
        connect(e, &QLineEdit::textEdited, this, [this, e] { itemEdited(e); });
    for (QDoubleSpinBox* s : {speX, speY, speLargura, speAltura, speFonte})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] { itemEdited(s); });
    for (QCheckBox* c : {chkNegrito, chkItalico, chkQuebrarLinhas})
        connect(c, &QCheckBox::toggled, this, [this, c] { itemEdited(c); });
    for (QComboBox* c : {cbbTipoItem, cbbAlinhamento})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { itemEdited(c); });
    // The commands of the buttons can throw EUserError, for example when no band is chosen, and Qt
    // does not support an exception leaving a slot; they are run through Dispatch::guard. The
    // plain edits above are called directly.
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

// Fills the panels from m_def, at the start and after each undo or redo.
void ReportDesigner::loadDefinition()
{
    m_loading = true;
    edtTitulo->setText(m_def.title);
    // A paper size that the list does not have makes findData() return -1, and the first entry is
    // shown instead.
    cbbPapel->setCurrentIndex(std::max(0, cbbPapel->findData(pageSizeName(m_def.pageSize))));
    cbbOrientacao->setCurrentIndex(m_def.orientation == QPageLayout::Landscape ? 1 : 0);
    speMargemEsquerda->setValue(m_def.margins.left());
    speMargemSuperior->setValue(m_def.margins.top());
    speMargemDireita->setValue(m_def.margins.right());
    speMargemInferior->setValue(m_def.margins.bottom());
    // The flag is a plain bool, not a counter: each function called below sets and clears it
    // itself. Called inside the guarded part, they would clear it too early and the rest of the
    // loading would count as edits.
    m_loading = false;
    loadQuery();
    refreshGroups();
    refreshTree();
}

// Shows the text for the chosen database and kind. A count's text is shown only if this very
// database has one and is empty otherwise; the report's text comes from queryFor().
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

// Reads the names from the text box, so the list follows what is being typed. The dialect matters
// because a colon inside a Firebird block can mark a variable of the block.
void ReportDesigner::refreshParameters()
{
    lstParametros->clear();
    // A Firebird block's own :VARIABLES are no parameters.
    const bool firebird = QueryVariants::ofKey(variantKey(cbbBanco->currentIndex())) == QueryVariant::InterBase;
    lstParametros->addItems(
        TParams::parseNames(memSQL->toPlainText(), firebird ? SqlDialect::Firebird : SqlDialect::Standard));
}

// Rebuilds the tree from m_def, one node a band with a leaf for each item, and then chooses what
// the canvas has chosen. The canvas must be up to date first, since its anchor is read here.
void ReportDesigner::refreshTree()
{
    m_loading = true;
    trvFaixas->clear();
    for (size_t b = 0; b < m_def.bands.size(); ++b) {
        auto* node = new QTreeWidgetItem(trvFaixas, {bandLabel(m_def.bands[b])});
        // A node carries its band index in UserRole and its item index in the next role, -1 on a
        // band's own node. currentBand(), currentItem() and selectionChanged() depend on this
        // pair.
        node->setData(0, Qt::UserRole, static_cast<int>(b));
        node->setData(0, Qt::UserRole + 1, -1);
        for (size_t i = 0; i < m_def.bands[b].items.size(); ++i) {
            auto* leaf = new QTreeWidgetItem(node, {itemLabel(m_def.bands[b].items[i])});
            leaf->setData(0, Qt::UserRole, static_cast<int>(b));
            leaf->setData(0, Qt::UserRole + 1, static_cast<int>(i));
        }
    }
    trvFaixas->expandAll();
    // The tree shows what the canvas has chosen: its anchor item, else its band.
    const ItemRef anchor = gvwPagina->anchor();
    // With no anchor and no current band the index is -1, topLevelItem() returns null and the tree
    // is left without a choice.
    if (QTreeWidgetItem* band = trvFaixas->topLevelItem(anchor.band >= 0 ? anchor.band : m_currentBand))
        trvFaixas->setCurrentItem(anchor.band >= 0 && anchor.item < band->childCount() ? band->child(anchor.item) : band);
    m_loading = false;
    // The choice was made under m_loading, so the panel has not followed it yet. It is filled by
    // hand here, with m_syncing up so that the choice is not sent back to the canvas it came from.
    m_syncing = true;
    selectionChanged();
    m_syncing = false;
}

// The band of the chosen node, also when the node is one of its items; null without a choice. The
// pointer leads into m_def, which applyDefinition() replaces, so callers take an index from it
// before they call change() and do not use it afterwards.
Band* ReportDesigner::currentBand()
{
    const QTreeWidgetItem* node = trvFaixas->currentItem();
    if (!node)
        return nullptr;
    return &m_def.bands.at(static_cast<size_t>(node->data(0, Qt::UserRole).toInt()));
}

// Null when a band's own node is chosen, which its item index of -1 tells. The pointer is as
// short-lived as that of currentBand().
Item* ReportDesigner::currentItem()
{
    const QTreeWidgetItem* node = trvFaixas->currentItem();
    Band* band = currentBand();
    if (!band || node->data(0, Qt::UserRole + 1).toInt() < 0)
        return nullptr;
    return &band->items.at(static_cast<size_t>(node->data(0, Qt::UserRole + 1).toInt()));
}

// Fills the properties from the tree's current node and, when the user made the choice in the
// tree, passes it on to the canvas. Called from refreshTree() it stops after the panel.
void ReportDesigner::selectionChanged()
{
    if (m_loading)
        return;
    m_loading = true;
    const Band* band = currentBand();
    const Item* item = currentItem();
    speAlturaFaixa->setEnabled(band);
    speAlturaFaixa->setValue(band ? band->height : 0);
    // Keeping with the previous band is offered for group footers and the summary only. For other
    // bands the box is shown unticked and disabled, and bandEdited() then stores false.
    const bool keeps = band && (band->type == BandType::GroupFooter || band->type == BandType::Summary);
    chkManterAnterior->setEnabled(keeps);
    chkManterAnterior->setChecked(keeps && band->keepWithPrevious);
    for (QWidget* w : std::initializer_list<QWidget*>{cbbTipoItem, edtTexto, edtNome, edtFormato, speX, speY, speLargura,
                                                      speAltura, speFonte, chkNegrito, chkItalico, cbbAlinhamento})
        w->setEnabled(item);
    // Without an item the editors show the values of a default one, so nothing of the item chosen
    // before stays in view.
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
    // Tests the centre first, then the right; anything else, including an item with no horizontal
    // flag, shows as left.
    cbbAlinhamento->setCurrentIndex(i.alignment & Qt::AlignHCenter ? 1 : i.alignment & Qt::AlignRight ? 2 : 0);
    m_loading = false;
    if (m_syncing)
        return;
    // Chosen in the tree: the canvas shows the same.
    if (const QTreeWidgetItem* node = trvFaixas->currentItem()) {
        // A band's node clears the item selection and keeps the band; an item's node becomes a
        // selection of one, even if several items were chosen on the canvas before.
        m_currentBand = node->data(0, Qt::UserRole).toInt();
        const int i = node->data(0, Qt::UserRole + 1).toInt();
        m_selection = i < 0 ? std::vector<ItemRef>{} : std::vector<ItemRef>{{m_currentBand, i}};
        gvwPagina->show(m_def, bandNames(), m_selection, m_currentBand);
        gvwPagina->select(m_selection);
        describeSelection();
    }
}

// Stores the whole item panel at each edit of one of its controls. The item is addressed by its
// two indexes, because the pointer from currentItem() does not outlive change().
void ReportDesigner::itemEdited(QWidget* editor)
{
    Item* item = currentItem();
    if (m_loading || !item)
        return;
    const QTreeWidgetItem* node = trvFaixas->currentItem();
    const int b = node->data(0, Qt::UserRole).toInt(), i = node->data(0, Qt::UserRole + 1).toInt();
    // The property by its label in the panel: "alterar a largura (campo NMPRODUTO)".
    QString what = QStringLiteral("alterar");
    // The step is named after the label beside the editor: speLargura on a field NMFORNEC gives
    // "alterar largura (campo NMFORNEC)". The check boxes have no QLabel in the form and use the
    // first word of their own text instead, so "&Negrito" gives "negrito".
    if (auto* form = qobject_cast<QFormLayout*>(editor->parentWidget()->layout()))
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(editor)))
            what += u' ' + label->text().remove(u'&').remove(u':').toLower();
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        what += u' ' + box->text().remove(u'&').section(u' ', 0, 0).toLower();
    const QString name = QStringLiteral("%1 (%2)").arg(what, itemName(*item));
    const auto type = static_cast<ItemType>(cbbTipoItem->currentData().toInt());
    change(name, [&](Definition& d) {
        Item& it = d.bands.at(size_t(b)).items.at(size_t(i));
        it.type = type;
        it.text = edtTexto->text();
        it.name = edtNome->text().trimmed();
        it.format = edtFormato->text().trimmed();
        it.x = speX->value();
        it.y = speY->value();
        it.width = speLargura->value();
        it.height = speAltura->value();
        it.fontSize = speFonte->value();
        it.bold = chkNegrito->isChecked();
        it.italic = chkItalico->isChecked();
        // Wrapping belongs to fields: an item turned into another type loses it in the same step,
        // even while the box is still ticked.
        it.wrap = type == ItemType::Field && chkQuebrarLinhas->isChecked();
        const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        // The combo box holds the horizontal part alone; the vertical centring is added to each
        // item edited here. The clamp covers a position of -1.
        it.alignment = h[std::clamp(cbbAlinhamento->currentIndex(), 0, 2)] | Qt::AlignVCenter;
    }, QStringLiteral("item:%1:%2:%3").arg(b).arg(i).arg(editor->objectName()), Source::Panel);
    // An edit from the panel reloads neither the panel nor the tree, so what depends on the type
    // or the name is brought up to date by hand: the wrap box here and the text of the tree's node
    // below.
    chkQuebrarLinhas->setEnabled(type == ItemType::Field);
    trvFaixas->currentItem()->setText(0, itemLabel(m_def.bands.at(size_t(b)).items.at(size_t(i))));
}

// Stores height and keep-with-previous together. The merge key names the band alone, so changing
// both in a row on the same band is undone at once.
void ReportDesigner::bandEdited()
{
    Band* band = currentBand();
    if (m_loading || !band)
        return;
    // The distance from the start of the vector is the band's index; the pointer itself is not
    // used once change() has replaced m_def.
    const int b = static_cast<int>(band - m_def.bands.data());
    const double height = speAlturaFaixa->value();
    const bool keep = chkManterAnterior->isEnabled() && chkManterAnterior->isChecked();
    change(QStringLiteral("alterar a faixa %1").arg(bandName(b)), [&](Definition& d) {
        d.bands.at(size_t(b)).height = height;
        d.bands.at(size_t(b)).keepWithPrevious = keep;
    }, QStringLiteral("band:%1").arg(b), Source::Panel);
}

// Adds a text at the end of the chosen band's items. An item's node serves as well as a band's,
// since currentBand() looks only at the band index.
void ReportDesigner::addItem()
{
    Band* band = currentBand();
    if (!band)
        throw EUserError(QStringLiteral("Escolha a faixa que recebe o novo item."));
    Item item;
    item.text = QStringLiteral("Texto");
    item.width = 40;
    // As tall as the band allows, between 1 and 5 mm: a band of 8 mm gives 5, one of 3 mm gives 3,
    // one of height 0 gives 1.
    item.height = std::min(5.0, std::max(band->height, 1.0));
    const int b = static_cast<int>(band - m_def.bands.data());
    // The size before the insertion is the index the new item gets, so the step can select it: in
    // a band of two items it is 2.
    const int at = static_cast<int>(band->items.size());
    change(QStringLiteral("incluir %1").arg(itemName(item)), [&](Definition& d) { d.bands[size_t(b)].items.push_back(item); },
           {}, Source::Canvas, {{b, at}}, false);
}

void ReportDesigner::removeItem()
{
    if (!currentItem())
        throw EUserError(QStringLiteral("Escolha o item a excluir."));
    const QTreeWidgetItem* node = trvFaixas->currentItem();
    // Narrows the selection to the item chosen in the tree, so that this button removes one item
    // even when several are chosen on the canvas; deleteItems() then works on m_selection.
    m_selection = {{node->data(0, Qt::UserRole).toInt(), node->data(0, Qt::UserRole + 1).toInt()}};
    deleteItems();
}

void ReportDesigner::addBand()
{
    const auto type = static_cast<BandType>(cbbTipoFaixa->currentData().toInt());
    // These kinds of band occur once in a report, so a second one is refused before any step is
    // made.
    if (m_def.band(type))
        throw EUserError(QStringLiteral("O relatório já tem a faixa \"%1\".").arg(bandKindLabel(type)));
    Band band;
    band.type = type;
    band.height = 8;
    // Set before change(), which copies it into both states. With three bands it is 3: after the
    // step that is the new fourth band, and after an undo applyDefinition() finds 3 out of range
    // and chooses none.
    m_currentBand = static_cast<int>(m_def.bands.size());
    change(QStringLiteral("incluir a faixa %1").arg(bandKindLabel(type)), [&](Definition& d) { d.bands.push_back(band); },
           {}, Source::Canvas, {}, false);
}

// Refills the list and keeps the row chosen if it still exists. After removing the last group the
// old row is past the end, nothing is chosen and groupSelected() disables the editors.
void ReportDesigner::refreshGroups()
{
    m_loading = true;
    const int row = lstGrupos->currentRow();
    lstGrupos->clear();
    for (const Group& g : m_def.groups)
        lstGrupos->addItem(groupLabel(g));
    if (row >= 0 && row < lstGrupos->count())
        lstGrupos->setCurrentRow(row);
    m_loading = false;
    groupSelected();
}

// The rows of the list are in the order of m_def.groups, so the row is the index. Null with no row
// chosen; the pointer must not be used after change().
Group* ReportDesigner::currentGroup()
{
    const int row = lstGrupos->currentRow();
    return row < 0 || row >= static_cast<int>(m_def.groups.size()) ? nullptr : &m_def.groups[static_cast<size_t>(row)];
}

// Copies the chosen group into its editors under m_loading, so that setting the check boxes is not
// taken for an edit by groupEdited().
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
        // The recipient's fields can be edited only in the delivery group, though their stored
        // values are shown for the others too.
        edit->setEnabled(group && group->delivery);
        edit->setText(value);
    }
    m_loading = false;
}

// Stores the group's editors as one change. Edits in a row on the same group share the key with
// its row and become one step to undo.
void ReportDesigner::groupEdited()
{
    Group* group = currentGroup();
    if (m_loading || !group)
        return;
    const int row = lstGrupos->currentRow();
    const QString expression = edtExpressaoGrupo->text().trimmed();
    const bool repeat = chkRepetirCabecalho->isChecked();
    const bool delivery = chkGrupoEnvio->isChecked();
    const QString code = edtCampoCodigo->text().trimmed(), name = edtCampoNome->text().trimmed(),
                  email = edtCampoEmail->text().trimmed(), period = edtCampoPeriodo->text().trimmed();
    change(QStringLiteral("alterar o grupo %1").arg(group->name), [&](Definition& d) {
        Group& g = d.groups[size_t(row)];
        g.expression = expression;
        g.repeatHeader = repeat;
        // One delivery group: marking one clears the others.
        if (delivery && !g.delivery)
            for (Group& other : d.groups)
                other.delivery = false;
        g.delivery = delivery;
        g.codeField = code;
        g.nameField = name;
        g.emailField = email;
        g.periodField = period;
    }, QStringLiteral("group:%1").arg(row), Source::Panel);
    // An edit from the panel does not reload the groups, so ticking the delivery box has to open
    // or close these editors itself, and the list's row gets its new text below.
    for (QLineEdit* edit : {edtCampoCodigo, edtCampoNome, edtCampoEmail, edtCampoPeriodo})
        edit->setEnabled(delivery);
    lstGrupos->currentItem()->setText(groupLabel(m_def.groups[size_t(row)]));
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
    // Bands refer to their group by name, and removeGroup() compares names without regard to case,
    // so two groups differing only in case could not be kept apart.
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

    Band header;
    header.type = BandType::GroupHeader;
    header.group = name;
    header.height = 7;
    Item field;
    field.type = ItemType::Field;
    // The header starts with the first field of the expression: "CDFORN+DTENTREGA" gives CDFORN.
    // With an empty expression the header is added without items.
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

    change(QStringLiteral("incluir o grupo %1").arg(name), [&](Definition& d) {
        d.groups.push_back(group);
        const auto detail = std::find_if(d.bands.begin(), d.bands.end(), [](const Band& b) { return b.type == BandType::Detail; });
        if (detail == d.bands.end()) {
            d.bands.push_back(header);
            d.bands.push_back(footer);
        } else {
            // The insertion returns the header's place, with the detail band right after it, so
            // two further on is just below the detail. Adding G2 to H1, Detail, F1 gives H1, H2,
            // Detail, F2, F1, which keeps the pairs nested. The old iterator is invalid after the
            // first insertion and is not used again.
            const auto at = d.bands.insert(detail, header);
            d.bands.insert(at + 2, footer);
        }
    }, {}, Source::Canvas, {}, false);
    // The list was already refilled while change() ran, so the last row is the new group; choosing
    // it opens its editors.
    lstGrupos->setCurrentRow(lstGrupos->count() - 1);
    edtExpressaoGrupo->setFocus();
}

void ReportDesigner::removeGroup()
{
    const Group* group = currentGroup();
    if (!group)
        throw EUserError(QStringLiteral("Escolha o grupo a excluir."));
    const QString name = group->name;
    // An offset rather than the pointer, because the edit works on a copy of the definition, where
    // the pointer into m_def means nothing.
    const auto at = group - m_def.groups.data();
    // Removing the bands shifts the indexes of those after them, so the band chosen before could
    // end up being another one; none is chosen instead.
    m_currentBand = -1;
    change(QStringLiteral("excluir o grupo %1").arg(name), [&](Definition& d) {
        d.groups.erase(d.groups.begin() + at);
        // The header and footer go with the group, with all their items. The test for an empty
        // name keeps the bands that belong to no group out of the comparison.
        d.bands.erase(std::remove_if(d.bands.begin(), d.bands.end(),
                                     [&](const Band& b) { return !b.group.isEmpty() && b.group.compare(name, Qt::CaseInsensitive) == 0; }),
                      d.bands.end());
    }, {}, Source::Canvas, {}, false);
}

// The clean state of the undo stack decides, not a flag set by edits: undoing back to the point of
// the last save takes the asterisk away again.
void ReportDesigner::setModified()
{
    m_modified = !m_undo.isClean();
    setWindowTitle(QStringLiteral("Editar relatório: %1%2").arg(QFileInfo(m_path).fileName(), m_modified ? QStringLiteral(" *") : QString()));
}

bool ReportDesigner::validated()
{
    try {
        // Writes the definition in memory and reads it back as a file is read, so that what
        // loading would refuse is refused before anything is on disk. The result is thrown away;
        // only the error counts.
        parse(serialize(m_def), QFileInfo(m_path).fileName());
    } catch (const EDefinitionError& e) {
        Dialogs::service().showError(e.text());
        return false;
    }
    return true;
}

// Returns true once the file is written; false when a check or the user stopped it, and then the
// file is untouched.
bool ReportDesigner::save()
{
    m_def.title = m_def.title.simplified();
    if (m_def.title.isEmpty()) {
        Dialogs::service().showError(QStringLiteral("Informe o título do relatório."));
        return false;
    }
    // What would break the report, named before the file: off the page is refused (loading would refuse
    // it), a field the query does not return is the user's to confirm (the query may be the next edit).
    QStringList off, missing;
    // Sorts the messages by their wording: those about columns the query does not return can be
    // confirmed by the user, the others stop the save. Rewording either message in problems()
    // without changing it here would turn a question into a refusal.
    for (const QString& p : problems())
        (p.contains(QStringLiteral("não é devolvido")) || p.contains(QStringLiteral("que a consulta não devolve")) ? missing : off) << p;
    if (!off.isEmpty()) {
        Dialogs::service().showError(QStringLiteral("O relatório não foi salvo:\n") + off.join(u'\n'));
        return false;
    }
    if (!validated())
        return false;
    if (!missing.isEmpty() &&
        !Dialogs::service().confirm(missing.join(u'\n') + QStringLiteral("\nO relatório não imprimirá assim. Salvar mesmo assim?")))
        return false;
    // Carries the answer out of the block below. The check of the title and the write share one
    // lock, so no other holder of it can take the title between the two, and the lock is released
    // before a message waits for the user.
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
    m_undo.setClean();
    // Called directly as well, since the stack sends cleanChanged only when its state changes, and
    // not when it was clean already.
    setModified();
    // The title may be new, so the report window's list is read again; the saved report is then
    // chosen by its path, which does not change with the title.
    ReportActions::fillReportList(m_window);
    const int index = m_window.cbbReportNames->findData(m_path);
    if (index >= 0)
        m_window.cbbReportNames->setCurrentIndex(index);
    return true;
}

// Previews m_def as it stands, unsaved edits included. What parse() refuses is shown as a message
// and no preview opens; the list of problems is not consulted here.
void ReportDesigner::previewReport()
{
    if (validated())
        ReportActions::previewDefinition(m_window, m_def);
}

// "Fechar" and Esc come through here too, by way of close(), so the question is asked in one
// place.
void ReportDesigner::closeEvent(QCloseEvent* event)
{
    if (m_modified &&
        !Dialogs::service().confirm(QStringLiteral("O relatório \"%1\" foi alterado. Sair sem salvar as alterações?").arg(m_def.title))) {
        // Ignoring the event keeps the window open. An accepted one destroys the designer, and the
        // undo steps with it, because of WA_DeleteOnClose.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ReportDesigner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Back from the filter window: the preview takes the filters as they are now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_wasInactive)
        pnlPrevia->show(m_def);
    // Updated after the test above, which needs to know how the window was before this event.
    // Without it each activation would look like the first and the preview would miss a return
    // from another window.
    if (event->type() == QEvent::ActivationChange)
        m_wasInactive = !isActiveWindow();
}

// ---- The canvas and its steps ----

void ReportDesigner::buildCanvas()
{
    gvwPagina = new DesignCanvas;
    gvwPagina->setMinimumSize(240, 200);
    pnlPrevia = new LivePreview(DBGeral::connectionName(), [this](const Definition& d) {
        // The window's own BeforeGetQueryParams, with its filters as they stand now.
        return Request::build(d, paramsFrom(m_window.rpddPadrao), DBGeral::connectionName());
    });
    pnlPrevia->setMinimumWidth(150);
    lstCampos = named(new ColumnList, "lstCampos");
    lstCampos->setAccessibleName(QStringLiteral("Campos da consulta"));
    lstCampos->setMinimumHeight(90);
    lstProblemas = named(new QListWidget, "lstProblemas");
    lstProblemas->setAccessibleName(QStringLiteral("Problemas antes de salvar"));
    lstProblemas->setWordWrap(true);
    lblSelecao = named(new QLabel, "lblSelecao");
    lblSelecao->setWordWrap(true);
    cbbZoom = named(new QComboBox, "cbbZoom");
    cbbZoom->setAccessibleName(QStringLiteral("Zoom"));
    // The entry's data is the zoom factor, and 0 stands for fitting the width; the handler below
    // tells them apart by that.
    cbbZoom->addItem(QStringLiteral("Largura da página"), 0.0);
    for (const int percent : {50, 75, 100, 125, 150, 200, 300})
        cbbZoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    chkGrade = named(new QCheckBox(QStringLiteral("A&justar à grade de")), "chkGrade");
    chkGrade->setChecked(true);
    speGrade = spin("speGrade", 20, 0.5);
    // Replaces the 0 to 20 that spin() set: a grid step of zero is not accepted. The starting
    // value is the canvas's own, set before the signal is connected.
    speGrade->setRange(0.5, 20);
    speGrade->setValue(gvwPagina->grid());
    speGrade->setAccessibleName(QStringLiteral("Passo da grade"));

    connect(cbbZoom, &QComboBox::currentIndexChanged, this, [this] {
        const double zoom = cbbZoom->currentData().toDouble();
        zoom > 0 ? gvwPagina->setZoom(zoom) : gvwPagina->fitWidth();
    });
    connect(chkGrade, &QCheckBox::toggled, gvwPagina, &DesignCanvas::setSnap);
    connect(speGrade, &QDoubleSpinBox::valueChanged, gvwPagina, &DesignCanvas::setGrid);
    connect(gvwPagina, &DesignCanvas::selectionMade, this, [this] { canvasSelected(); });
    connect(gvwPagina, &DesignCanvas::itemsMoved, this, [this](const std::vector<DesignCanvas::Move>& moves) {
        Dispatch::guard([&] { moveItems(moves); });
    });
    connect(gvwPagina, &DesignCanvas::itemResized, this, [this](ItemRef ref, double w, double h) {
        Dispatch::guard([&] { resizeItem(ref, w, h); });
    });
    connect(gvwPagina, &DesignCanvas::bandResized, this, [this](int band, double height) {
        Dispatch::guard([&] { resizeBand(band, height); });
    });
    connect(gvwPagina, &DesignCanvas::nudged, this, [this](double dx, double dy, bool resize) {
        Dispatch::guard([&] { nudge(dx, dy, resize); });
    });
    connect(gvwPagina, &DesignCanvas::fieldDropped, this, [this](int band, const QString& field, double x, double y) {
        Dispatch::guard([&] { addField(band, field, x, y); });
    });
    // Enter on a column adds it to the band chosen, where its top-left corner is.
    connect(lstCampos, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Uses the band of the first item selected, or the band chosen when no item is. With
        // neither the index is -1, and addField() asks the user to choose a band.
        Dispatch::guard([&] { addField(m_selection.empty() ? m_currentBand : m_selection.front().band, item->text(), 0, 0); });
    });
    connect(pnlPrevia, &LivePreview::columnsRead, this, [this] { refreshColumns(); });
}

QMenuBar* ReportDesigner::buildMenu()
{
    auto* bar = named(new QMenuBar, "mnuDesigner");
    QMenu* edit = bar->addMenu(QStringLiteral("Edit&ar"));
    QAction* undo = m_undo.createUndoAction(this, QStringLiteral("Desfazer"));
    undo->setObjectName(QStringLiteral("actDesfazer"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_undo.createRedoAction(this, QStringLiteral("Refazer"));
    redo->setObjectName(QStringLiteral("actRefazer"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addAction(undo);
    edit->addAction(redo);
    addAction(undo);
    addAction(redo);
    edit->addSeparator();
    // The canvas's own keys: in a text box Ctrl+C, Ctrl+V and Del stay the box's.
    const auto onCanvas = [this, edit](const char* name, const QString& text, const QKeySequence& key, auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        // The key works only while the canvas or a child of it has the focus; the menu entry
        // itself can be chosen at any time and acts on m_selection.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        gvwPagina->addAction(action);
        edit->addAction(action);
        connect(action, &QAction::triggered, this, [this, slot] { Dispatch::guard([&] { (this->*slot)(); }); });
        return action;
    };
    onCanvas("actCopiar", QStringLiteral("&Copiar"), QKeySequence::Copy, &ReportDesigner::copyItems);
    onCanvas("actColar", QStringLiteral("C&olar"), QKeySequence::Paste, &ReportDesigner::pasteItems);
    onCanvas("actExcluir", QStringLiteral("&Excluir"), QKeySequence::Delete, &ReportDesigner::deleteItems);
    onCanvas("actSelecionarFaixa", QStringLiteral("Selecionar a &faixa"), QKeySequence::SelectAll, &ReportDesigner::selectBand);
    edit->addSeparator();
    auto* save = new QAction(QStringLiteral("&Salvar"), this);
    save->setShortcut(QKeySequence::Save);
    addAction(save);
    edit->addAction(save);
    connect(save, &QAction::triggered, this, [this] { Dispatch::guard([this] { this->save(); }); });

    QMenu* arrange = bar->addMenu(QStringLiteral("Alin&har"));
    const std::pair<Align, const char*> aligns[] = {
        {Align::Left, "Pela &esquerda"}, {Align::Right, "Pela &direita"}, {Align::Top, "Pelo &topo"},
        {Align::Bottom, "Pela &base"},   {Align::Width, "Mesma &largura"}, {Align::Height, "Mesma &altura"},
        {Align::Size, "Mesmo ta&manho"}};
    for (const auto& [how, text] : aligns) {
        // Separates the commands that move items from those that make them alike in size; Width
        // has to stay the first of the latter in the table.
        if (how == Align::Width)
            arrange->addSeparator();
        QAction* action = arrange->addAction(QString::fromUtf8(text));
        // Copied under its own name because a structured binding cannot be captured directly
        // before C++20; the places further down do the same with their widget.
        connect(action, &QAction::triggered, this, [this, how = how] { Dispatch::guard([&] { align(how); }); });
    }

    QMenu* zoom = bar->addMenu(QStringLiteral("&Zoom"));
    const auto step = [this](int by) {
        // Zoom moves through the entries of the combo box: from "Largura da página" one step in
        // gives 50%, and the clamp holds it at 300% at the upper end.
        cbbZoom->setCurrentIndex(std::clamp(cbbZoom->currentIndex() + by, 0, cbbZoom->count() - 1));
    };
    QAction* in = zoom->addAction(QStringLiteral("&Ampliar"), this, [step] { step(1); });
    in->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* out = zoom->addAction(QStringLiteral("&Reduzir"), this, [step] { step(-1); });
    out->setShortcut(QKeySequence::ZoomOut);
    QAction* real = zoom->addAction(QStringLiteral("&Tamanho real"), this, [this] { cbbZoom->setCurrentIndex(cbbZoom->findData(1.0)); });
    real->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    for (QAction* a : {in, out, real})
        addAction(a);
    // By keys straight to the three places of the work: the page, the tree of bands and items, the columns.
    const std::pair<QKeySequence, QWidget*> places[] = {
        {QKeySequence(Qt::Key_F6), gvwPagina},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), trvFaixas},
        {QKeySequence(Qt::Key_F7), lstCampos},
    };
    for (const auto& [key, widget] : places) {
        auto* go = new QAction(this);
        go->setShortcut(key);
        connect(go, &QAction::triggered, widget, [widget = widget] { widget->setFocus(Qt::ShortcutFocusReason); });
        addAction(go);
    }
    return bar;
}

// An index out of range, such as -1 for no band, gives an empty name, so callers need not check it
// first.
QString ReportDesigner::bandName(int band) const
{
    return band >= 0 && size_t(band) < m_def.bands.size() ? bandLabel(m_def.bands[size_t(band)]) : QString();
}

QStringList ReportDesigner::bandNames() const
{
    QStringList names;
    for (const Band& b : m_def.bands)
        names << bandLabel(b);
    return names;
}

// The way each edit takes into the undo stack. The edit receives a copy, so while it runs m_def
// and m_selection still hold the state before; it must change its argument and not the members.
void ReportDesigner::change(const QString& name, const std::function<void(Definition&)>& edit, const QString& mergeKey,
                            Source source, std::vector<ItemRef> selectAfter, bool keepSelection)
{
    DefinitionStep::State before{m_def, m_selection, m_currentBand};
    DefinitionStep::State after = before;
    edit(after.definition);
    // Compares what would be written to a file, so an edit that leaves the file the same, such as
    // setting a value to what it already was, adds no step and causes no refresh.
    if (serialize(after.definition) == serialize(before.definition))
        return; // nothing changed: no step
    // The old selection is kept only when asked for and no new one is given. resizeBand() passes
    // an empty one and false, which clears it; nudge() passes the items it moved.
    if (!keepSelection || !selectAfter.empty())
        after.selection = std::move(selectAfter);
    // The band follows the first item selected. With no item it stays what m_currentBand was on
    // entry, which is why some callers set that member before calling.
    if (!after.selection.empty())
        after.band = after.selection.front().band;
    // The stack takes ownership and runs redo() at once, so on return m_def holds the new
    // definition and pointers into the old one must not be used. If the key matches the step on
    // top, the two merge after that.
    m_undo.push(new DefinitionStep(*this, std::move(before), std::move(after), name, mergeKey, source));
}

// Makes a state the current one and refreshes what its source requires. From history the panels
// are filled anew; from the canvas the groups, canvas and tree; from a panel the canvas alone,
// since refilling an editor would disturb the cursor of the user typing in it.
void ReportDesigner::applyDefinition(const Definition& definition, const std::vector<ItemRef>& selection, int band,
                                     Source source)
{
    m_def = definition;
    m_selection.clear();
    // Drops references that do not exist in this definition, so that code using m_selection can
    // index bands and items without checking again.
    for (const ItemRef& r : selection)
        if (r.band >= 0 && size_t(r.band) < m_def.bands.size() && r.item >= 0 &&
            size_t(r.item) < m_def.bands[size_t(r.band)].items.size())
            m_selection.push_back(r);
    // A band that the definition does not have becomes -1, as when the addition of a band is
    // undone.
    m_currentBand = band >= 0 && size_t(band) < m_def.bands.size() ? band : -1;
    if (source == Source::History) {
        loadDefinition(); // the panels, the query and the groups as the step left them
        showCanvas();
    } else if (source == Source::Canvas) {
        refreshGroups(); // a group added or removed from its buttons
        showCanvas();
    } else {
        // From the panel: the panel keeps what the user is typing; the rest follows.
        gvwPagina->show(m_def, bandNames(), m_selection, m_currentBand);
        describeSelection();
    }
    refreshProblems();
    // Runs for each step, typed letters included; the preview waits a moment and cancels the run
    // under way, so quick edits do not pile up.
    pnlPrevia->show(m_def);
}

// The order matters: the canvas gets the definition, then the selection, and only then is the tree
// rebuilt, because it asks the canvas for its anchor.
void ReportDesigner::showCanvas()
{
    gvwPagina->show(m_def, bandNames(), m_selection, m_currentBand);
    gvwPagina->select(m_selection, m_selection.empty() ? ItemRef{} : gvwPagina->anchor());
    refreshTree();
    describeSelection();
    refreshProblems();
}

void ReportDesigner::canvasSelected()
{
    // The canvas leads here: its choice replaces the designer's, and the tree follows without
    // sending it back.
    m_selection = gvwPagina->selection();
    m_currentBand = gvwPagina->currentBand();
    refreshTree(); // the canvas is not drawn anew: its mouse may be on one of its items
    describeSelection();
}

// Puts the choice into words, for the label under the page and for screen readers alike. Numbers
// are written the Brazilian way: an x of 12.5 reads "x 12,5 mm".
void ReportDesigner::describeSelection()
{
    QString text;
    if (m_selection.size() == 1) {
        const ItemRef r = m_selection.front();
        const Item& i = m_def.bands[size_t(r.band)].items[size_t(r.item)];
        const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
        text = QStringLiteral("%1 em %2: x %3 mm, y %4 mm, %5 × %6 mm")
                   .arg(itemName(i), bandName(r.band), pt.toString(i.x), pt.toString(i.y), pt.toString(i.width),
                        pt.toString(i.height));
    } else if (m_selection.size() > 1) {
        text = QStringLiteral("%1 itens selecionados").arg(m_selection.size());
    } else if (m_currentBand >= 0) {
        text = QStringLiteral("Faixa %1: altura %2 mm")
                   .arg(bandName(m_currentBand), QLocale(QLocale::Portuguese, QLocale::Brazil).toString(m_def.bands[size_t(m_currentBand)].height));
    } else {
        text = QStringLiteral("Nada selecionado");
    }
    lblSelecao->setText(text);
    gvwPagina->setAccessibleDescription(text);
}

// Lists what would go wrong in print, as sentences for lstProblemas and for save(), which sorts
// them by their wording. At most one overflow is named for an item: the height is checked only
// when the width is in order.
QStringList ReportDesigner::problems() const
{
    QStringList out;
    const QSizeF paper = pageSizeInUnits(m_def) / kUnitsPerMm;
    // Item positions count from the left margin, so the usable width is the paper less both
    // margins: 210 mm with margins of 10 and 10 leaves 190, and an item at x 160 with a width of
    // 40 ends at 200 and is reported. The 0.001 mm below absorbs rounding of the sums.
    const double width = paper.width() - m_def.margins.left() - m_def.margins.right();
    const QStringList columns = pnlPrevia->columns();
    const auto returned = [&](const QString& name) { return columns.contains(name, Qt::CaseInsensitive); };
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    for (size_t b = 0; b < m_def.bands.size(); ++b) {
        const Band& band = m_def.bands[b];
        for (const Item& i : band.items) {
            const QString where = QStringLiteral("%1 (%2)").arg(itemName(i), bandLabel(band));
            if (i.x < -0.001 || i.x + i.width > width + 0.001)
                out << QStringLiteral("%1 ultrapassa a largura útil da página: vai de %2 a %3 mm, e a largura útil é de %4 mm.")
                           .arg(where, pt.toString(i.x), pt.toString(i.x + i.width), pt.toString(width));
            else if (i.y < -0.001 || i.y + i.height > band.height + 0.001)
                out << QStringLiteral("%1 ultrapassa a altura da faixa: vai de %2 a %3 mm, e a faixa tem %4 mm de altura.")
                           .arg(where, pt.toString(i.y), pt.toString(i.y + i.height), pt.toString(band.height));
            // No columns means that the query has not been read yet or failed; checking against an
            // empty list would report each field, so the check waits.
            if (!columns.isEmpty() && (i.type == ItemType::Field || i.type == ItemType::Sum) && !returned(i.name))
                out << QStringLiteral("O campo %1 de %2 não é devolvido pela consulta.").arg(i.name, bandLabel(band));
        }
    }
    // Each part between the plus signs must be a column, compared without regard to case. Blank
    // parts are passed over, so "CDFORN+" checks CDFORN alone.
    if (!columns.isEmpty())
        for (const Group& g : m_def.groups)
            for (const QString& f : g.expression.split(u'+'))
                if (!f.trimmed().isEmpty() && !returned(f.trimmed()))
                    out << QStringLiteral("O grupo %1 usa o campo %2, que a consulta não devolve.").arg(g.name, f.trimmed());
    return out;
}

void ReportDesigner::refreshProblems()
{
    const QStringList list = problems();
    lstProblemas->clear();
    lstProblemas->addItems(list.isEmpty() ? QStringList{QStringLiteral("Nenhum problema encontrado.")} : list);
    lstProblemas->setAccessibleDescription(list.isEmpty() ? QStringLiteral("Nenhum problema encontrado.") : list.join(u' '));
}

// Runs when the preview has read the query: the columns feed the list to drag from, the first row
// gives the canvas its sample values, and the problems are worked out again, since the field
// checks need the columns.
void ReportDesigner::refreshColumns()
{
    const QStringList columns = pnlPrevia->columns();
    lstCampos->clear();
    lstCampos->addItems(columns);
    gvwPagina->setSample(pnlPrevia->firstRow());
    refreshProblems();
}

// Works out the whole result on a copy before calling change(). The indexes in the moves refer to
// m_def as it is now, so items that leave a band are only marked at first and removed once all
// moves are read.
void ReportDesigner::moveItems(const std::vector<DesignCanvas::Move>& moves)
{
    if (moves.empty())
        return;
    // Items taken into another band go to its end, in the order they had.
    std::vector<ItemRef> after;
    Definition d = m_def;
    // One flag for each item of each band, telling which ones go to another band.
    std::vector<std::vector<bool>> leaving(d.bands.size());
    for (size_t b = 0; b < d.bands.size(); ++b)
        leaving[b].assign(d.bands[b].items.size(), false);
    std::vector<std::pair<int, Item>> arriving;
    for (const DesignCanvas::Move& m : moves) {
        Item item = m_def.bands[size_t(m.item.band)].items[size_t(m.item.item)];
        item.x = m.x;
        item.y = m.y;
        if (m.band == m.item.band) {
            d.bands[size_t(m.band)].items[size_t(m.item.item)] = item;
        } else {
            leaving[size_t(m.item.band)][size_t(m.item.item)] = true;
            arriving.emplace_back(m.band, item);
        }
    }
    // The items that stay keep their places; the new places of those that stay are counted after removal.
    for (const DesignCanvas::Move& m : moves)
        if (m.band == m.item.band) {
            // Counts the items before this one that leave the band. With items 0, 1 and 2, where 0
            // goes elsewhere and 2 moves within the band, 2 becomes index 1 once 0 is gone.
            int removedBefore = 0;
            for (int k = 0; k < m.item.item; ++k)
                removedBefore += leaving[size_t(m.band)][size_t(k)] ? 1 : 0;
            after.push_back({m.band, m.item.item - removedBefore});
        }
    for (size_t b = 0; b < d.bands.size(); ++b) {
        auto& items = d.bands[b].items;
        // From the last item to the first, so that an erasure does not shift the items still to be
        // looked at.
        for (size_t k = items.size(); k-- > 0;)
            if (leaving[b][k])
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(k));
    }
    // Added after the removals, so that the indexes noted for the selection are final ones.
    for (auto& [band, item] : arriving) {
        d.bands[size_t(band)].items.push_back(item);
        after.push_back({band, static_cast<int>(d.bands[size_t(band)].items.size()) - 1});
    }
    const Item& first = m_def.bands[size_t(moves.front().item.band)].items[size_t(moves.front().item.item)];
    const QString name = moves.size() == 1 ? QStringLiteral("mover %1").arg(itemName(first))
                                           : QStringLiteral("mover %1 itens").arg(moves.size());
    change(name, [&](Definition& def) { def = d; }, {}, Source::Canvas, after, false);
}

// Moves or resizes the selected items by one press of an arrow key. The edit changes the copy
// while it walks through m_selection, which stays as it was until the step is applied.
void ReportDesigner::nudge(double dx, double dy, bool resize)
{
    if (m_selection.empty())
        return;
    const Item& first = m_def.bands[size_t(m_selection.front().band)].items[size_t(m_selection.front().item)];
    const QString what = m_selection.size() == 1 ? itemName(first) : QStringLiteral("%1 itens").arg(m_selection.size());
    // Rounds to a tenth of a millimetre, the precision of the editors: 12.34 moved by 0.1 gives
    // 12.4, and repeated presses do not gather binary rounding errors.
    const auto tenth = [](double v) { return std::round(v * 10) / 10; };
    change(QStringLiteral("%1 %2").arg(resize ? QStringLiteral("redimensionar") : QStringLiteral("mover"), what),
           [&](Definition& d) {
               for (const ItemRef& r : m_selection) {
                   Item& i = d.bands[size_t(r.band)].items[size_t(r.item)];
                   if (resize) {
                       // A size stops at 0, while a position may become negative and is then
                       // reported by problems(). The height of a line is left alone.
                       i.width = std::max(0.0, tenth(i.width + dx));
                       if (i.type != ItemType::Line)
                           i.height = std::max(0.0, tenth(i.height + dy));
                   } else {
                       i.x = tenth(i.x + dx);
                       i.y = tenth(i.y + dy);
                   }
               }
           },
           // Steps of the keys in a row on the same items are one step to undo.
           nudgeKey(resize, m_selection),
           Source::Canvas, m_selection);
}

// Applies the size dragged on the canvas and keeps the item selected. A line takes the width
// alone.
void ReportDesigner::resizeItem(ItemRef ref, double width, double height)
{
    const Item& item = m_def.bands.at(size_t(ref.band)).items.at(size_t(ref.item));
    change(QStringLiteral("redimensionar %1").arg(itemName(item)), [&](Definition& d) {
        Item& i = d.bands[size_t(ref.band)].items[size_t(ref.item)];
        i.width = width;
        if (i.type != ItemType::Line)
            i.height = height;
    }, {}, Source::Canvas, {ref});
}

void ReportDesigner::resizeBand(int band, double height)
{
    // Chosen before change() takes its copy, because the step clears the item selection and the
    // band is then all that stays chosen.
    m_currentBand = band;
    change(QStringLiteral("alterar a altura da faixa %1").arg(bandName(band)),
           [&](Definition& d) { d.bands.at(size_t(band)).height = height; }, {}, Source::Canvas, {}, false);
}

// Turns a column into a field item, whether dropped on the canvas or added with Enter from the
// list.
void ReportDesigner::addField(int band, const QString& field, double x, double y)
{
    if (band < 0 || size_t(band) >= m_def.bands.size())
        throw EUserError(QStringLiteral("Escolha a faixa que recebe o campo."));
    Item item;
    item.type = ItemType::Field;
    item.name = field;
    item.x = x;
    item.y = y;
    item.width = 40;
    // Takes the room left below the drop point, between 1 and 5 mm: in a band of 8 mm, a drop at y
    // 1 gives 5, at y 5 gives 3 and at y 7.5 gives 1.
    item.height = std::min(5.0, std::max(m_def.bands[size_t(band)].height - y, 1.0));
    const int at = static_cast<int>(m_def.bands[size_t(band)].items.size());
    change(QStringLiteral("incluir %1").arg(itemName(item)), [&](Definition& d) { d.bands[size_t(band)].items.push_back(item); },
           {}, Source::Canvas, {{band, at}}, false);
}

void ReportDesigner::copyItems()
{
    if (m_selection.empty())
        return;
    Definition clip;
    clip.code = m_def.code;
    clip.title = m_def.title;
    clip.pageSize = m_def.pageSize;
    clip.orientation = m_def.orientation;
    clip.margins = m_def.margins;
    // Only there to make the copy a definition that can be read back; pasteItems() uses nothing
    // but the items of the first band.
    clip.queries = {{QString(), QStringLiteral("SELECT 1")}};
    Band band;
    for (const ItemRef& r : m_selection) {
        const Item& i = m_def.bands[size_t(r.band)].items[size_t(r.item)];
        band.items.push_back(i);
        // The band grows to the lowest edge of its items: one at y 1 with height 5 and one at y 6
        // with height 4 need 10 mm. Items from several bands end up together in this one.
        band.height = std::max(band.height, i.y + i.height);
    }
    clip.bands.push_back(band);
    auto* data = new QMimeData;
    data->setData(clipboardType(), serialize(clip));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void ReportDesigner::pasteItems()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(clipboardType()))
        return;
    // The same rule as elsewhere: the band of the first item selected, else the band chosen.
    const int band = m_selection.empty() ? m_currentBand : m_selection.front().band;
    if (band < 0)
        throw EUserError(QStringLiteral("Escolha a faixa que recebe os itens colados."));
    // Read as a file is: what the clipboard holds comes from outside and is checked the same way.
    const Definition clip = parse(data->data(clipboardType()), QStringLiteral("área de transferência"));
    if (clip.bands.empty())
        return;
    std::vector<Item> items = clip.bands.front().items;
    const Band& target = m_def.bands[size_t(band)];
    // Pasted where they were, or a step of the grid beside when the same item is there already.
    const bool over = std::any_of(items.begin(), items.end(), [&](const Item& p) {
        // One match is enough to shift all the items pasted, so that they keep their places
        // relative to each other. Positions closer than 0.05 mm count as equal, half of the tenth
        // the editors work with.
        return std::any_of(target.items.begin(), target.items.end(), [&](const Item& i) {
            return i.type == p.type && i.name == p.name && i.text == p.text && std::abs(i.x - p.x) < 0.05 && std::abs(i.y - p.y) < 0.05;
        });
    });
    std::vector<ItemRef> pasted;
    for (Item& i : items) {
        if (over) {
            i.x += gvwPagina->grid();
            i.y += gvwPagina->grid();
        }
        // Moves an item up when the target band is lower than the one it came from: in a band of 8
        // mm an item 5 mm high starts at 3 at the latest, and one taller than the band starts at
        // 0.
        i.y = std::clamp(i.y, 0.0, std::max(0.0, target.height - i.height));
        // The items are appended, so their indexes follow those already in the band: with four
        // there, two pasted ones become 4 and 5 and are selected afterwards.
        pasted.push_back({band, static_cast<int>(target.items.size() + pasted.size())});
    }
    change(items.size() == 1 ? QStringLiteral("colar %1").arg(itemName(items.front())) : QStringLiteral("colar %1 itens").arg(items.size()),
           [&](Definition& d) {
               auto& to = d.bands[size_t(band)].items;
               to.insert(to.end(), items.begin(), items.end());
           },
           {}, Source::Canvas, pasted, false);
}

void ReportDesigner::deleteItems()
{
    if (m_selection.empty())
        return;
    const Item& first = m_def.bands[size_t(m_selection.front().band)].items[size_t(m_selection.front().item)];
    // A copy, because m_selection is replaced while change() applies the step. The state before
    // keeps the selection, so an undo brings the items back selected.
    const std::vector<ItemRef> gone = m_selection;
    // Without items selected the band is all that is left of the choice, and it stays the one the
    // first item was in.
    m_currentBand = gone.front().band;
    change(gone.size() == 1 ? QStringLiteral("excluir %1").arg(itemName(first)) : QStringLiteral("excluir %1 itens").arg(gone.size()),
           [&](Definition& d) {
               for (auto r = gone.rbegin(); r != gone.rend(); ++r) // the last first: the indexes before stay right
                   d.bands[size_t(r->band)].items.erase(d.bands[size_t(r->band)].items.begin() + r->item);
           },
           {}, Source::Canvas, {}, false);
}

// Every item of the band chosen: by keys, the way to take several at once.
void ReportDesigner::selectBand()
{
    // Works from an item as well as from a band: the band of the first item selected comes before
    // the current one.
    const int band = m_selection.empty() ? m_currentBand : m_selection.front().band;
    if (band < 0)
        return;
    std::vector<ItemRef> all;
    for (size_t i = 0; i < m_def.bands[size_t(band)].items.size(); ++i)
        all.push_back({band, int(i)});
    // The canvas is told first and then read back by canvasSelected(), the same way a choice made
    // with the mouse takes. An empty band ends with nothing selected.
    gvwPagina->select(all, all.empty() ? ItemRef{} : all.front());
    canvasSelected();
}

// Lines up or sizes the selected items after one of them, the canvas's anchor or, if it has none,
// the first selected. With fewer than two there is no reference and the user is told so.
void ReportDesigner::align(Align how)
{
    if (m_selection.size() < 2)
        throw EUserError(QStringLiteral("Selecione dois ou mais itens (Shift ou Ctrl com o mouse); o último escolhido é a referência."));
    const ItemRef anchor = gvwPagina->anchor().band >= 0 ? gvwPagina->anchor() : m_selection.front();
    // A copy rather than a reference, since the edit runs through the selected items, the
    // reference item among them; its own values come out unchanged.
    const Item ref = m_def.bands[size_t(anchor.band)].items[size_t(anchor.item)];
    // Indexed by the value of how, so the names have to stay in the order of the Align
    // enumeration.
    static const char* const names[] = {"alinhar à esquerda", "alinhar à direita", "alinhar pelo topo", "alinhar pela base",
                                        "igualar a largura", "igualar a altura", "igualar o tamanho"};
    change(QStringLiteral("%1 %2 itens").arg(QString::fromUtf8(names[int(how)])).arg(m_selection.size()), [&](Definition& d) {
        for (const ItemRef& r : m_selection) {
            Item& i = d.bands[size_t(r.band)].items[size_t(r.item)];
            switch (how) {
            case Align::Left: i.x = ref.x; break;
            // Makes the right edges meet: with a reference at x 100 and 40 wide, an item 25 wide
            // goes to 115, and both end at 140. The bottom edges work the same way, each measured
            // from the top of the item's own band.
            case Align::Right: i.x = ref.x + ref.width - i.width; break;
            case Align::Top: i.y = ref.y; break;
            case Align::Bottom: i.y = ref.y + ref.height - i.height; break;
            case Align::Width: i.width = ref.width; break;
            case Align::Height: i.height = ref.height; break;
            case Align::Size: i.width = ref.width; i.height = ref.height; break;
            }
        }
    }, {}, Source::Canvas, m_selection);
}

} // namespace Report
