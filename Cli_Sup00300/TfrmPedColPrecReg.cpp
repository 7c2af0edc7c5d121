/*
 * Lets the user choose region, buyer, validity, product and ordering filters, checks them, and
 * hands them to a report as query parameters. The constructor builds the controls, queries and
 * handlers; the first activation then sets the starting filters, the level range and the user's
 * default variant, in that order. Print, preview and save as first run the validation rules, which
 * throw to stop the command, and rpddPadraoBeforeGetQueryParams later turns the controls into
 * parameters. A change of filter also restarts a short delay, after which the same rules and the
 * same parameter code feed a background count shown on the window. The two list strings,
 * stListaRegi and stListaComp, are shared by the pickers, the rules, the parameters and the saved
 * variants, so whatever changes them must also refresh their labels.
 */
#include "TfrmPedColPrecReg.h"

#include "ui/controls/TApplication.h"
#include "core/ListFormat.h"
#include "data/ProductData.h"
#include "ui/dialogs/ValidEx.h"
#include "reports/TReportDesignerDialog.h"
#include "core/Consiste.h"
#include "ui/controls/Glyphs.h"
#include "ui/dialogs/ListPicker.h"
#include "core/Lumeris.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/reports/ReportActions.h"
#include "data/DBGeral.h"
#include "reports/BackgroundCount.h"
#include "reports/ReportCount.h"
#include "ui_TfrmPedColPrecReg.h"

#include <tuple>

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

// A QPointer turns null by itself when the window is destroyed, which is how CriaPedColPrecReg
// notices a window that went away without FormClose running.
QPointer<TfrmPedColPrecReg> frmPedColPrecReg;
// Set when CriaPedColPrecReg creates the window and cleared by FormClose. A closed window whose
// object still exists is therefore replaced by a new one at the next call, not shown again.
bool boStCriado = false;

namespace {

// The window's message catalogue, row for row.
const QStringList kCatalogue = {
    QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do Relatório de código '%s' não foi encontrado "
                   "no diretório '%s'."),
    QStringLiteral("NovoCaption|Título do Relatório"),
    QStringLiteral("NovoPrompt|Informe o título do relatório:"),
    QStringLiteral("Comprador|Comprador"),
    QStringLiteral("Regiao|Região"),
    QStringLiteral("PRODINI_DEVE|Produto inicial deve ser informado."),
    QStringLiteral("PRODFIN_DEVE|Produto final deve ser informado."),
    QStringLiteral("PROD_MAIOR|Produto inicial deve ser menor ou igual ao produto final."),
    QStringLiteral("REGI_DEVE|Região deve ser informada."),
    QStringLiteral("COMP_DEVE|Comprador deve ser informado."),
    QStringLiteral("DATAINI_DEVE|Validade inicial deve ser informada."),
    QStringLiteral("DATAFIN_DEVE|Validade final deve ser informada."),
    QStringLiteral("DT_ME|Validade inicial deve ser menor ou igual a validade final."),
    QStringLiteral("Forneced|Fornecedor Ativo/Qualificado "),
    QStringLiteral("tpJuridica|Inscr. Jurídica"),
    QStringLiteral("tpOutros|Outros"),
    QStringLiteral("tpCGC|Jurídica"),
    QStringLiteral("tpCPF|Fisíca"),
    QStringLiteral("Forn_NaoHa_Cad|Não há fornecedor ativo/qualificado cadastrado."),
    QStringLiteral("FORN_DEVE|Fornecedor deve  ser informado."),
    QStringLiteral("N_Dados|Não há dados para gerar pedido de coleta."),
    QStringLiteral("Regiao_cad|Não há região cadastrada."),
    QStringLiteral("Cmp_cad|Não há comprador cadastrado."),
};

// Sunday comes first, so index 0 is "Domingo" and index 6 is "Sábado". The order matters because
// the whole list is handed to the date editors as their day names.
const QStringList kDayNames = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                               QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                               QStringLiteral("Sábado")};

// Creates a string field owned by its query, so nobody deletes it separately. The label is read as
// UTF-8 because it carries accents, while the object and column names are plain Latin-1.
TADOIBStringField* field(TADOIBQuery* query, const char* objectName, const char* fieldName, const char* label,
                         int size = 0)
{
    auto* f = new TADOIBStringField(query, QString::fromLatin1(fieldName));
    f->setObjectName(QString::fromLatin1(objectName));
    f->DisplayLabel = QString::fromUtf8(label);
    // A size of 0 means the caller gave none, and the field keeps its own default, as CDARVPROD
    // does.
    if (size > 0)
        f->Size = size;
    return f;
}

// What assistive technology says of each control: its name and what it is for.
const struct
{
    // Must equal the control's object name, since the constructor looks the control up with
    // findChild. A name that matches nothing is skipped without a message, so renaming a control
    // in the layout silently drops its accessible texts.
    const char* control;
    const char* name;
    const char* description;
} kAccessible[] = {
    {"rbtTodosRegi", "Região — todas", "O relatório considera todas as regiões"},
    {"rbtListaRegi", "Região — lista", "O relatório considera as regiões escolhidas (F9 escolhe)"},
    {"sbtRegiao", "Região — pesquisar", "Escolhe as regiões da lista"},
    {"rbtTodosComp", "Comprador — todos", "O relatório considera todos os compradores"},
    {"rbtListaComp", "Comprador — lista", "O relatório considera os compradores escolhidos (F9 escolhe)"},
    {"sbtComprador", "Comprador — pesquisar", "Escolhe os compradores da lista"},
    {"speDataIni", "Validade inicial — semana", "Semana do ano (1 a 53) em que a validade começa"},
    {"depDataIni", "Validade inicial — data", "Data em que a validade começa (F4 abre o calendário)"},
    {"edtDataIni", "Validade inicial — dia da semana", "Dia da semana da data inicial (somente leitura)"},
    {"speDataFin", "Validade final — semana", "Semana do ano (1 a 53) em que a validade termina"},
    {"depDataFin", "Validade final — data", "Data em que a validade termina (F4 abre o calendário)"},
    {"edtDataFin", "Validade final — dia da semana", "Dia da semana da data final (somente leitura)"},
    {"rbtCodigo", "Ordenação por produto — código", "Ordena os produtos pelo código"},
    {"rbtAlfaNiv", "Ordenação por produto — alfabética pelo nível",
     "Ordena os produtos pelo nome dentro do nível escolhido"},
    {"speNivel", "Ordenação por produto — nível", "Nível do código do produto para a ordenação alfabética"},
    {"medCdProdutoIni", "Produto inicial — código",
     "Código do primeiro produto do intervalo (F9 ou Alt+Seta para baixo pesquisa)"},
    {"sbtProdIni", "Produto inicial — pesquisar", "Pesquisa o produto inicial pelo código ou pelo nome"},
    {"edtNmProdutoIni", "Produto inicial — nome", "Nome do produto inicial (somente leitura)"},
    {"medCdProdutoFin", "Produto final — código",
     "Código do último produto do intervalo (F9 ou Alt+Seta para baixo pesquisa)"},
    {"sbtProdFin", "Produto final — pesquisar", "Pesquisa o produto final pelo código ou pelo nome"},
    {"edtNmProdutoFin", "Produto final — nome", "Nome do produto final (somente leitura)"},
};

// Product codes compare as byte strings: the first differing byte decides, a prefix is smaller.
bool codeGreater(const QString& a, const QString& b)
{
    // Codes are not compared as numbers: "9" is greater than "10" because '9' comes after '1', and
    // "01" is smaller than "011". Vd_CdProdIni uses this to refuse a range whose start lies after
    // its end.
    return a.toUtf8() > b.toUtf8();
}

} // namespace

// Builds the whole window before any data is read. The order counts: the layout pointers come
// first, the count timer must exist before the filter signals are connected, and the queries must
// exist before the product buttons take their data source. Filter signals that fire during this
// setup start no count, because filtersChanged returns until FormActivate sets m_counting.
TfrmPedColPrecReg::TfrmPedColPrecReg(QWidget* parent) : TfrmDadosGerRel(parent)
{
    // The layout object is only a local holder of pointers. The widgets belong to grbDadosRel and
    // live on after it is gone.
    Ui::TfrmPedColPrecReg layout;
    layout.setupUi(grbDadosRel);
    // Copies the pointers by position, so both lists must keep the same order. Two neighbours of
    // the same type, such as two labels, could be swapped without a compile error, and the window
    // would then drive the wrong control.
    std::tie(grbRegiao, rbtTodosRegi, rbtListaRegi, sbtRegiao, grbComprador, rbtTodosComp, rbtListaComp,
             sbtComprador, grbDataEntrega, lblDataIni, speDataIni, depDataIni, edtDataIni, lblDataFin,
             speDataFin, depDataFin, edtDataFin, grbOrdProduto, rbtCodigo, rbtAlfaNiv, speNivel, grbProduto,
             lblProdIni, medCdProdutoIni, sbtProdIni, edtNmProdutoIni, lblProdfin, medCdProdutoFin,
             sbtProdFin, edtNmProdutoFin) =
        std::tuple(layout.grbRegiao, layout.rbtTodosRegi, layout.rbtListaRegi, layout.sbtRegiao,
                   layout.grbComprador, layout.rbtTodosComp, layout.rbtListaComp, layout.sbtComprador,
                   layout.grbDataEntrega, layout.lblDataIni, layout.speDataIni, layout.depDataIni,
                   layout.edtDataIni, layout.lblDataFin, layout.speDataFin, layout.depDataFin,
                   layout.edtDataFin, layout.grbOrdProduto, layout.rbtCodigo, layout.rbtAlfaNiv,
                   layout.speNivel, layout.grbProduto, layout.lblProdIni, layout.medCdProdutoIni,
                   layout.sbtProdIni, layout.edtNmProdutoIni, layout.lblProdfin, layout.medCdProdutoFin,
                   layout.sbtProdFin, layout.edtNmProdutoFin);
    setObjectName(QStringLiteral("frmPedColPrecReg"));
    setWindowTitle(QStringLiteral("Pedido de Coleta por Região"));
    setHelp(QStringLiteral("SupHelp.hlp"), 12800300);
    resize(439, 282);
    move(419, 188);

    // What this window sets on the base window's parts.
    lblCodTela->setText(QStringLiteral("SUP00300"));
    lblCodTela->setGeometry(182, 135, 52, lblCodTela->height());
    bvlSeparator->resize(435, bvlSeparator->height());
    panRelat->resize(435, panRelat->height());
    cbbReportNames->setGeometry(66, cbbReportNames->y(), 366, cbbReportNames->height());
    panMenu->resize(439, panMenu->height());
    lblCodRel->setText(QStringLiteral("SUP003"));
    // Places the label against the right edge, 6 pixels in. It reads the panel's width after the
    // resize to 439 above, so the left side lands at 439 - 40 - 6 = 393; done before the resize it
    // would use the old width.
    lblCodRel->setGeometry(panMenu->width() - 40 - 6, lblCodRel->y(), 40, lblCodRel->height());
    msgPadrao->setMessages(kCatalogue);
    for (const auto& a : kAccessible)
        if (auto* control = findChild<QWidget*>(QString::fromLatin1(a.control))) {
            control->setAccessibleName(QString::fromUtf8(a.name));
            control->setAccessibleDescription(QString::fromUtf8(a.description));
        }

    // The casts give the list one common pointer type, since the buttons are declared with
    // different classes.
    for (TButtonFlat* b : {static_cast<TButtonFlat*>(sbtRegiao), static_cast<TButtonFlat*>(sbtComprador),
                           static_cast<TButtonFlat*>(sbtProdIni), static_cast<TButtonFlat*>(sbtProdFin)})
        b->setGlyph(Glyphs::search());

    // The weeks run from 1 to 53 here, although not every year has a week 53. weekChanged lowers
    // 53 to 52 when the year of the date ends in week 52.
    for (TSpinEdit* week : {speDataIni, speDataFin}) {
        week->setMinValue(1);
        week->setMaxValue(53);
        week->setMaxLength(2);
        week->setValue(1);
        week->setColor(TColor::clInfoBk);
    }
    for (TDateEditPlus* date : {depDataIni, depDataFin}) {
        date->setColor(TColor::clInfoBk);
        date->ValidDateColor = toQColor(TColor::clBlue);
        date->SaveTime = false;
        date->NomeSemana = kDayNames;
    }
    for (TEdit* box : {edtDataIni, edtDataFin, edtNmProdutoIni, edtNmProdutoFin})
        box->setColor(TColor::clBtnFace);
    // The range stays 0 to 0 until FormActivate has read how many levels the product picture has.
    // A level loaded before that point would be refused by applyVariantState.
    speNivel->setMinValue(0);
    speNivel->setMaxValue(0);
    speNivel->setValue(0);
    speNivel->setMaxLength(2);
    speNivel->setTypedWithinMax(true); // typed or stepped, the level stays within the tree's levels
    speNivel->setColor(TColor::clBtnFace);

    // The free corner above each search button, right of "Todas"/"Todos": no control moves.
    const auto pickedLabel = [](QGroupBox* group, const char* name, const char* accessible) {
        auto* label = new QLabel(group);
        label->setObjectName(QString::fromLatin1(name));
        // Starts at x = 72 and is 76 narrower than the group, which leaves 4 pixels free at the
        // right edge. showPicked shortens its text to this width.
        label->setGeometry(72, 17, group->width() - 76, 17);
        label->setAccessibleName(QString::fromUtf8(accessible));
        return label;
    };
    lblListaRegi = pickedLabel(grbRegiao, "lblListaRegi", "Região — escolhidas");
    lblListaComp = pickedLabel(grbComprador, "lblListaComp", "Comprador — escolhidos");

    // The free corner right of the buyer group, above the ordering group: no control moves.
    lblContagem = new QLabel(grbDadosRel);
    lblContagem->setObjectName(QStringLiteral("lblContagem"));
    lblContagem->setGeometry(300, 50, 133, 60);
    lblContagem->setWordWrap(true);
    lblContagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblContagem->setAccessibleName(QStringLiteral("Contagem do relatório"));
    // Each filter change restarts this single-shot timer, so a burst of changes costs one count.
    // Keys typed at 0, 100 and 200 ms give a single timeout at about 500 ms.
    m_countDelay = new QTimer(this);
    m_countDelay->setSingleShot(true);
    m_countDelay->setInterval(300); // after the last change: typing never waits for a count
    connect(m_countDelay, &QTimer::timeout, this, [this] { Dispatch::guard([this] { startCount(); }); });
    m_count = new Report::BackgroundCount(DBGeral::connectionName(), this);
    connect(m_count, &Report::BackgroundCount::counted, this, &TfrmPedColPrecReg::showCount);
    connect(m_count, &Report::BackgroundCount::failed, this, &TfrmPedColPrecReg::showCountFailure);

    // Must come before the loop below, which hands dtsProduto__ to the two search buttons; that
    // source is created in here.
    createQueries();
    for (TBtnPesquisa* b : {sbtProdIni, sbtProdFin}) {
        b->Title = QStringLiteral("Produto");
        b->DataSource = dtsProduto__;
        b->EmptyError = QStringLiteral("Não há produto cadastrado.");
    }
    sbtProdIni->setAssociate(medCdProdutoIni);
    sbtProdFin->setAssociate(medCdProdutoFin);
    bindHandlers();
    // Every filter the report's query reads; the lists tell through showPicked.
    for (TRadioButton* r : {rbtTodosRegi, rbtListaRegi, rbtTodosComp, rbtListaComp, rbtCodigo, rbtAlfaNiv})
        connect(r, &QAbstractButton::toggled, this, [this] { filtersChanged(); });
    // The level's spin box has no text signal used here directly, so the line edit inside it is
    // looked up instead. The lookup gives null if there is none, hence the test in the loop.
    for (QLineEdit* e : {static_cast<QLineEdit*>(medCdProdutoIni), static_cast<QLineEdit*>(medCdProdutoFin),
                         static_cast<QLineEdit*>(depDataIni), static_cast<QLineEdit*>(depDataFin),
                         speNivel->findChild<QLineEdit*>()})
        if (e)
            connect(e, &QLineEdit::textChanged, this, [this] { filtersChanged(); });
    // Another definition prints other rows and pages.
    connect(cbbReportNames, &QComboBox::currentIndexChanged, this, [this] { filtersChanged(); });
    // Gives the base window the two callbacks that save and restore the filters. variantState
    // writes the JSON and applyVariantState reads it back, so a new filter has to be added to both
    // under the same key.
    enableVariants([this](const FilterVariants::Validity& rule) { return variantState(rule); },
                   [this](const QJsonObject& state) { return applyVariantState(state); });
}

TfrmPedColPrecReg::~TfrmPedColPrecReg() = default;

// Creates the four queries, their fields and the three data sources the search dialogs read
// through. Nothing is opened here: refreshCentralBranch, pick and namesOf open their own queries
// when they need rows. The window owns the queries and sources, and each query owns its fields.
void TfrmPedColPrecReg::createQueries()
{
    // The description is what a message names when the database fails the query.
    const auto query = [this](const char* name, const QString& description) {
        auto* q = new TADOIBQuery(this);
        q->setObjectName(QString::fromLatin1(name));
        q->setDescription(description);
        return q;
    };
    const auto source = [this](const char* name, TADOIBQuery* dataSet) {
        auto* s = new TDataSource(this);
        s->setObjectName(QString::fromLatin1(name));
        s->DataSet = dataSet;
        return s;
    };

    // Lists the products by CDARVPROD, the code that the search buttons put into the range boxes.
    // CDPRODUTO is read as well but kept invisible.
    qryProduto = query("qryProduto", QStringLiteral("a lista de produtos"));
    qryProduto->SQL = {QStringLiteral("SELECT"),   QStringLiteral("   CDARVPROD,"), QStringLiteral("   CDPRODUTO,"),
                       QStringLiteral("   NMPRODUTO"), QStringLiteral("FROM "),      QStringLiteral("   PRODUTO"),
                       QStringLiteral("ORDER BY"), QStringLiteral("   CDARVPROD")};
    qryProdutoCDARVPROD = field(qryProduto, "qryProdutoCDARVPROD", "CDARVPROD", "Código");
    qryProdutoCDPRODUTO = field(qryProduto, "qryProdutoCDPRODUTO", "CDPRODUTO", "", 10);
    qryProdutoCDPRODUTO->Required = true;
    qryProdutoCDPRODUTO->Visible = false;
    qryProdutoNMPRODUTO = field(qryProduto, "qryProdutoNMPRODUTO", "NMPRODUTO", "Nome", 50);

    qryComprador = query("qryComprador", QStringLiteral("a lista de compradores"));
    qryComprador->SQL = {QStringLiteral("SELECT"),
                         QStringLiteral("   COMPRADOR.CDOPERADOR,"),
                         QStringLiteral("   OPERADOR.NMOPERADOR"),
                         QStringLiteral("FROM"),
                         QStringLiteral("   COMPRADOR,"),
                         QStringLiteral("   OPERADOR"),
                         QStringLiteral("WHERE"),
                         QStringLiteral("   (COMPRADOR.CDOPERADOR = OPERADOR.CDOPERADOR)"),
                         QStringLiteral("ORDER BY"),
                         QStringLiteral("   COMPRADOR.CDOPERADOR")};
    qryCompradorCDOPERADOR = field(qryComprador, "qryCompradorCDOPERADOR", "CDOPERADOR", "Código", 12);
    qryCompradorCDOPERADOR->Required = true;
    qryCompradorCDOPERADOR->DisplayWidth = 14;
    qryCompradorNMOPERADOR = field(qryComprador, "qryCompradorNMOPERADOR", "NMOPERADOR", "Nome", 40);

    qryRegiao = query("qryRegiao", QStringLiteral("a lista de regiões"));
    qryRegiao->SQL = {QStringLiteral("SELECT"),   QStringLiteral("   CDREGIAO,"), QStringLiteral("   NMREGIAO"),
                      QStringLiteral("FROM"),     QStringLiteral("   REGIAO"),    QStringLiteral("ORDER BY"),
                      QStringLiteral("   CDREGIAO")};
    qryRegiaoCDREGIAO = field(qryRegiao, "qryRegiaoCDREGIAO", "CDREGIAO", "Código", 3);
    qryRegiaoCDREGIAO->Required = true;
    qryRegiaoNMREGIAO = field(qryRegiao, "qryRegiaoNMREGIAO", "NMREGIAO", "Nome", 30);

    qryCentComp = query("qryCentComp", QStringLiteral("a consulta da filial central"));
    // Finds the central branch of one branch. When CDFILCENTCMP is null the branch's own code
    // takes its place, so a branch without a central one is its own centre, and the join to
    // FILCENT then returns its own name.
    qryCentComp->SQL = {
        QStringLiteral("SELECT"),
        QStringLiteral("  CAST(NVLSTR(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) AS VARCHAR(4)) AS CDFILCENTCMP,"),
        QStringLiteral("  FILCENT.NMFILIAL AS NMFILIAL_CENTRAL"),
        QStringLiteral("FROM "),
        QStringLiteral("  FILIAL FILCENT,"),
        QStringLiteral("  FILIAL "),
        QStringLiteral("WHERE"),
        QStringLiteral("  FILIAL.CDFILIAL = :P_CDFILIAL AND"),
        QStringLiteral("  NVLSTR(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) = FILCENT.CDFILIAL")};
    // The same question in another dialect: only the function that replaces a null differs in
    // effect. A change to one of these texts has to be made in the others too, with the same
    // column names, because the fields below are bound to those names.
    qryCentComp->SQL_ORACLE = {QStringLiteral("SELECT"),
                               QStringLiteral("  NVL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL)  AS CDFILCENTCMP,"),
                               QStringLiteral("  FILCENT.NMFILIAL AS NMFILIAL_CENTRAL"),
                               QStringLiteral("FROM"),
                               QStringLiteral("  FILIAL FILCENT,"),
                               QStringLiteral("  FILIAL"),
                               QStringLiteral("WHERE"),
                               QStringLiteral("  FILIAL.CDFILIAL = :P_CDFILIAL AND"),
                               QStringLiteral("  NVL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) = FILCENT.CDFILIAL")};
    qryCentComp->SQL_MSSQL = {QStringLiteral("SELECT"),
                              QStringLiteral("  ISNULL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) AS CDFILCENTCMP,"),
                              QStringLiteral("  FILCENT.NMFILIAL AS NMFILIAL_CENTRAL"),
                              QStringLiteral("FROM"),
                              QStringLiteral("  FILIAL FILCENT,"),
                              QStringLiteral("  FILIAL"),
                              QStringLiteral("WHERE"),
                              QStringLiteral("  FILIAL.CDFILIAL = :P_CDFILIAL AND"),
                              QStringLiteral("  ISNULL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) = FILCENT.CDFILIAL")};
    // Starts as a copy of SQL and then replaces two lines by index, so it must follow the
    // assignment of SQL. The indexes count from 0 in that list: 3 is the "FROM" line and 5 is the
    // second table. A line inserted above them would make these assignments overwrite the wrong
    // text.
    qryCentComp->SQL_IB = qryCentComp->SQL;
    qryCentComp->SQL_IB[3] = QStringLiteral("FROM");
    qryCentComp->SQL_IB[5] = QStringLiteral("  FILIAL");
    qryCentCompCDFILCENTCMP = field(qryCentComp, "qryCentCompCDFILCENTCMP", "CDFILCENTCMP", "Código", 4);
    qryCentCompNMFILIAL_CENTRAL = field(qryCentComp, "qryCentCompNMFILIAL_CENTRAL", "NMFILIAL_CENTRAL", "Nome", 30);

    // The sources come last because each one stores its query's pointer at once, and the queries
    // have to exist by then.
    dtsRegiao__ = source("dtsRegiao__", qryRegiao);
    dtsComprador__ = source("dtsComprador__", qryComprador);
    dtsProduto__ = source("dtsProduto__", qryProduto);
}

// Connects the controls' events to the methods of this window. It runs after the queries and the
// layout pointers are in place, since it goes through both the controls and their handlers.
void TfrmPedColPrecReg::bindHandlers()
{
    using Handler = void (TfrmPedColPrecReg::*)(QObject*);
    // Turns a member function into a callback that keeps this window and passes the sender on. Key
    // handlers take more arguments, so they have lambdas of their own.
    const auto on = [this](Handler h) { return [this, h](QObject* sender) { (this->*h)(sender); }; };

    rbtTodosRegi->OnClick = on(&TfrmPedColPrecReg::rbtTodosRegiClick);
    rbtListaRegi->OnClick = on(&TfrmPedColPrecReg::rbtListaRegiClick);
    sbtRegiao->OnClick = on(&TfrmPedColPrecReg::sbtRegiaoClick);
    rbtListaRegi->OnKeyDown = [this](QObject* s, int& key, TShiftState shift) { rbtListaRegiKeyDown(s, key, shift); };
    rbtTodosComp->OnClick = on(&TfrmPedColPrecReg::rbtTodosCompClick);
    rbtListaComp->OnClick = on(&TfrmPedColPrecReg::rbtListaCompClick);
    sbtComprador->OnClick = on(&TfrmPedColPrecReg::sbtCompradorClick);
    rbtListaComp->OnKeyDown = [this](QObject* s, int& key, TShiftState shift) { rbtListaCompKeyDown(s, key, shift); };

    medCdProdutoIni->OnChange = on(&TfrmPedColPrecReg::medCdProdutoIniChange);
    medCdProdutoIni->OnExit = on(&TfrmPedColPrecReg::medCdProdutoIniExit);
    sbtProdIni->OnAfterPesq = on(&TfrmPedColPrecReg::sbtProdIniAfterPesq);
    medCdProdutoFin->OnChange = on(&TfrmPedColPrecReg::medCdProdutoFinChange);
    medCdProdutoFin->OnExit = on(&TfrmPedColPrecReg::medCdProdutoFinExit);
    sbtProdFin->OnAfterPesq = on(&TfrmPedColPrecReg::sbtProdFinAfterPesq);

    depDataIni->OnDateChange = on(&TfrmPedColPrecReg::depDataIniDateChange);
    depDataFin->OnDateChange = on(&TfrmPedColPrecReg::depDataFinDateChange);
    depDataIni->OnExit = on(&TfrmPedColPrecReg::depDataIniExit);
    depDataFin->OnExit = on(&TfrmPedColPrecReg::depDataFinExit);
    speDataIni->OnChange = on(&TfrmPedColPrecReg::speDataIniChange);
    speDataFin->OnChange = on(&TfrmPedColPrecReg::speDataFinChange);

    speNivel->OnExit = on(&TfrmPedColPrecReg::speNivelExit);
    rbtAlfaNiv->OnClick = on(&TfrmPedColPrecReg::rbtAlfaNivClick);
    rbtCodigo->OnClick = on(&TfrmPedColPrecReg::rbtCodigoClick);

    // Runs when the report's parameters are collected. startCount calls the same method directly,
    // so a count and a printed report get their values from the same code.
    rpddPadrao->BeforeGetQueryParams = [this](TParams& params, bool& handled) {
        rpddPadraoBeforeGetQueryParams(params, handled);
    };
}

// ---- Lifecycle --------------------------------------------------------------------------------

void TfrmPedColPrecReg::FormCreate(QObject* sender)
{
    // The base window goes first. The flag then makes the next FormActivate do the one-time setup,
    // and the central branch is read so that its field has a row from the start.
    TfrmDadosGerRel::FormCreate(sender);
    boPrimAtivacao = true;
    refreshCentralBranch();
}

// The part after the flag test runs once, at the first activation; later activations only refresh.
// Running it again would throw away the filters the user has chosen.
void TfrmPedColPrecReg::FormActivate(QObject* sender)
{
    TfrmDadosGerRel::FormActivate(sender);
    Refresh();
    if (!boPrimAtivacao)
        return;
    // "T" is the value both lists hold while the "all" radio is chosen. It is set before the
    // default variant is applied, so a variant overrides it and not the other way round.
    stListaRegi = QStringLiteral("T");
    stListaComp = QStringLiteral("T");
    medCdProdutoIni->setEditMask(Lumeris::DBPict(Lumeris::ptProduto));
    medCdProdutoFin->setEditMask(Lumeris::DBPict(Lumeris::ptProduto));
    qryProdutoCDPRODUTO->EditMask = Lumeris::DBPict(Lumeris::ptProduto);
    qryProdutoCDARVPROD->EditMask = Lumeris::DBPict(Lumeris::ptProduto);
    // Called by hand so that the week and the day name match the dates already in the boxes,
    // without waiting for the user to change one.
    depDataIniDateChange(depDataIni);
    depDataFinDateChange(depDataFin);
    const int levels = Lumeris::DBPictObj(Lumeris::ptProduto)->GetTtNiveis();
    // The highest level is two below the number of levels the picture reports: 5 levels allow 0 to
    // 3, and 2 levels allow only 0. Below two levels the number itself is used, which avoids a
    // negative maximum. It has to be set before applyDefault, because a saved level is checked
    // against it.
    speNivel->setMaxValue(levels < 2 ? levels : levels - 2);
    speNivel->setToolTip(QStringLiteral("Nível de 0 a %1: digite ou use as setas").arg(speNivel->MaxValue()));
    boPrimAtivacao = false;
    variants->applyDefault(); // the user's own start, over the defaults above
    // Counting is switched on only now, so that the changes made above do not each ask for a
    // count. The call that follows asks for the first one, over the final filters.
    m_counting = true;
    filtersChanged();
}

void TfrmPedColPrecReg::FormClose(QObject* sender, TCloseAction& action)
{
    TfrmDadosGerRel::FormClose(sender, action);
    boStCriado = false;
}

// Reads the central branch of the branch now in use. The query is left open on purpose, because
// the P_CDFILIAL parameter reads its field afterwards. It is closed first so that the new
// parameter value takes effect.
void TfrmPedColPrecReg::refreshCentralBranch()
{
    qryCentComp->Close();
    qryCentComp->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsVariant(QVariant(Lumeris::FiliProc()));
    qryCentComp->Open();
}

// ---- Region and buyer lists -------------------------------------------------------------------

void TfrmPedColPrecReg::rbtTodosRegiClick(QObject*)
{
    // Choosing all regions drops the picked codes and disables the search button, so no pick can
    // be made that the report would not use.
    sbtRegiao->setEnabled(false);
    stListaRegi = QStringLiteral("T");
    showPicked(lblListaRegi, stListaRegi, m_namesRegi);
}

void TfrmPedColPrecReg::rbtListaRegiClick(QObject*)
{
    // Empties the list, which also removes the "T". From here until a pick is made ListasTestes
    // refuses the report, so "Lista" can never quietly mean all regions.
    stListaRegi.clear();
    sbtRegiao->setEnabled(true);
    showPicked(lblListaRegi, stListaRegi, m_namesRegi);
}

void TfrmPedColPrecReg::sbtRegiaoClick(QObject*)
{
    // The names are read again after the pick and before showPicked, because the tooltip takes
    // each region's name from that map.
    pick(qryRegiao, dtsRegiao__, QStringLiteral("CDREGIAO"), QStringLiteral("Regiao"), QStringLiteral("Regiao_cad"),
         stListaRegi);
    m_namesRegi = namesOf(qryRegiao, QStringLiteral("CDREGIAO"), QStringLiteral("NMREGIAO"));
    showPicked(lblListaRegi, stListaRegi, m_namesRegi);
}

// F9 does what the search button does: nothing while "Lista" is not chosen (the focus alone, e.g. a
// click released off the radio, does not choose it), or the report would filter by a pick the
// window does not show.
void TfrmPedColPrecReg::rbtListaRegiKeyDown(QObject*, int& key, TShiftState)
{
    if (key == VK::F9 && rbtListaRegi->isChecked())
        sbtRegiaoClick(sbtRegiao);
}

void TfrmPedColPrecReg::rbtTodosCompClick(QObject*)
{
    sbtComprador->setEnabled(false);
    stListaComp = QStringLiteral("T");
    showPicked(lblListaComp, stListaComp, m_namesComp);
}

void TfrmPedColPrecReg::rbtListaCompClick(QObject*)
{
    // Works like the region list: an empty list here means "Lista" was chosen and no buyer picked
    // yet, which ListasTestes reports as an error.
    stListaComp.clear();
    sbtComprador->setEnabled(true);
    showPicked(lblListaComp, stListaComp, m_namesComp);
}

void TfrmPedColPrecReg::sbtCompradorClick(QObject*)
{
    pick(qryComprador, dtsComprador__, QStringLiteral("CDOPERADOR"), QStringLiteral("Comprador"),
         QStringLiteral("Cmp_cad"), stListaComp);
    m_namesComp = namesOf(qryComprador, QStringLiteral("CDOPERADOR"), QStringLiteral("NMOPERADOR"));
    showPicked(lblListaComp, stListaComp, m_namesComp);
}

void TfrmPedColPrecReg::rbtListaCompKeyDown(QObject*, int& key, TShiftState)
{
    if (key == VK::F9 && rbtListaComp->isChecked()) // as for the regions
        sbtCompradorClick(sbtComprador);
}

// Opens the query, lets the user choose in the list dialog and leaves the result in the caller's
// list string. The title joins two catalogue texts with a bar; for the regions it is "Região|Não
// há região cadastrada.", the caption followed by the text for an empty table.
void TfrmPedColPrecReg::pick(TADOIBQuery* query, TDataSource* source, const QString& keyField,
                             const QString& titleKey, const QString& emptyKey, QString& list)
{
    // Reopened at every pick, so that rows added since the last one show; closed after it, so that
    // no statement stays open on the database while the window waits.
    const auto release = qScopeGuard([query] { query->Close(); });
    query->Close();
    query->Open();
    const QString title = msgPadrao->Msg(titleKey) + u'|' + msgPadrao->Msg(emptyKey);
    PesquisaLista(source, keyField, title, false, list);
}

// The names of the picked codes only; read after the pick, the query closed again at once.
QMap<QString, QString> TfrmPedColPrecReg::namesOf(TADOIBQuery* query, const QString& keyField,
                                                  const QString& nameField)
{
    // Closes the query on each way out, also when opening it or reading a row throws.
    const auto release = qScopeGuard([query] { query->Close(); });
    query->Close();
    query->Open();
    // Every row the query returns goes into the map, keyed by code. applyVariantState depends on
    // this to tell saved codes that still exist from those that are gone. If a code came twice,
    // the later name would replace the earlier one.
    QMap<QString, QString> names;
    for (query->First(); !query->Eof(); query->Next())
        names.insert(query->FieldByName(keyField)->AsString(), query->FieldByName(nameField)->AsString());
    return names;
}

// Shows a list beside its radio buttons and reports the change to the counter. With codes 001 and
// 002 the label reads "2: 001, 002", cut with dots where it is too wide, and the tooltip has one
// line for each code with its name. Both paths end in filtersChanged, so callers that changed a
// list need only call this.
void TfrmPedColPrecReg::showPicked(QLabel* label, const QString& list, const QMap<QString, QString>& names)
{
    const QStringList codes = ListFormat::decode(list);
    if (codes.isEmpty()) {
        label->clear();
        label->setToolTip(QString());
        label->setAccessibleDescription(QString());
        filtersChanged();
        return;
    }
    const QString full =
        QString::number(codes.size()) + QStringLiteral(": ") + codes.join(QStringLiteral(", "));
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
    QStringList lines;
    // A code missing from the map gets an empty name and still appears, so the number of lines
    // agrees with the count in the label.
    for (const QString& code : codes)
        lines << code + QStringLiteral(" — ") + names.value(code);
    label->setToolTip(lines.join(u'\n'));
    label->setAccessibleDescription(QString::number(codes.size()) + QStringLiteral(" escolhidos: ") +
                                    lines.join(QStringLiteral("; ")));
    filtersChanged();
}

// ---- Product range ----------------------------------------------------------------------------

void TfrmPedColPrecReg::medCdProdutoIniChange(QObject*)
{
    // A name belongs to the code it was read for, so it is blanked as soon as the code changes.
    // Vd_CdProdIni fills it again when the box is left.
    edtNmProdutoIni->setText(QString());
}

void TfrmPedColPrecReg::medCdProdutoIniExit(QObject*)
{
    Vd_CdProdIni(false);
}

void TfrmPedColPrecReg::sbtProdIniAfterPesq(QObject*)
{
    // The code goes in before the name. The box's change handler blanks the name, so a name
    // written first would be lost.
    medCdProdutoIni->setText(qryProdutoCDARVPROD->AsString());
    edtNmProdutoIni->setText(qryProdutoNMPRODUTO->AsString());
}

void TfrmPedColPrecReg::medCdProdutoFinChange(QObject*)
{
    edtNmProdutoFin->setText(QString());
}

void TfrmPedColPrecReg::medCdProdutoFinExit(QObject*)
{
    Vd_CdProdFin(false);
}

void TfrmPedColPrecReg::sbtProdFinAfterPesq(QObject*)
{
    medCdProdutoFin->setText(qryProdutoCDARVPROD->AsString());
    edtNmProdutoFin->setText(qryProdutoNMPRODUTO->AsString());
}

// ---- Validity period --------------------------------------------------------------------------

void TfrmPedColPrecReg::depDataIniDateChange(QObject*)
{
    dateChanged({speDataIni, depDataIni, edtDataIni});
}

void TfrmPedColPrecReg::depDataFinDateChange(QObject*)
{
    dateChanged({speDataFin, depDataFin, edtDataFin});
}

void TfrmPedColPrecReg::depDataIniExit(QObject*)
{
    dateLeft({speDataIni, depDataIni, edtDataIni}, false);
}

void TfrmPedColPrecReg::depDataFinExit(QObject*)
{
    dateLeft({speDataFin, depDataFin, edtDataFin}, true);
}

void TfrmPedColPrecReg::speDataIniChange(QObject*)
{
    weekChanged({speDataIni, depDataIni, edtDataIni});
}

void TfrmPedColPrecReg::speDataFinChange(QObject*)
{
    weekChanged({speDataFin, depDataFin, edtDataFin});
}

// Brings the week and the day name in line with a date. The day name is cut to three letters,
// "Segunda" to "Seg". While the date is being typed the week stays blank, and dateLeft fills it in
// when the box is left.
void TfrmPedColPrecReg::dateChanged(const DateLine& line)
{
    line.dayName->setText(Consiste::NomeSemana(line.date->GetDate()).left(3));
    if (line.date->Focused() || Consiste::EmptyString(line.date->Text())) {
        line.week->setText_(QString());
        return;
    }
    // With the focus in the week box, the date was changed by weekChanged. Writing the week back
    // would replace what the user is typing there.
    if (line.week->Focused())
        return;
    line.week->setValue(Consiste::NumeroSemana(line.date->GetDate()));
}

// Runs when a date box is left: the date is checked first, then its week is worked out. An empty
// box has no week, and dateChanged has already blanked it.
void TfrmPedColPrecReg::dateLeft(const DateLine& line, bool finalLine)
{
    line.date->CheckValidDate();
    if (Consiste::EmptyString(line.date->Text()))
        return;
    if (finalLine && !line.date->IsDateValid())
        return;
    line.week->setValue(Consiste::NumeroSemana(line.date->GetDate()));
}

// Turns a typed week into a date in the other box. Only a week box with the focus does this, so a
// week written by dateChanged or dateLeft does not move the date it came from.
void TfrmPedColPrecReg::weekChanged(const DateLine& line)
{
    if (!line.week->Focused())
        return;
    // A text that is no valid date has no year: the week then refers to the current year.
    const bool noDate = Consiste::EmptyString(line.date->Text()) || !line.date->IsDateValid();
    const int year = DateTime::YearOf(noDate ? DateTime::Date() : line.date->GetDate());
    const TDateTime lastDay = DateTime::EncodeDate(year, 12, 31);
    // The limits apply in turn: 60 becomes 53, and 53 becomes 52 if 31 December of that year falls
    // in week 52. Without the second step the date could land outside the chosen year.
    if (line.week->Value() > 53)
        line.week->setValue(53);
    if (line.week->Value() == 53 && Consiste::NumeroSemana(lastDay) == 52)
        line.week->setValue(52);
    // A week chosen as the end of the period ends with its last day, not its first.
    const QChar kind = line.date == depDataFin ? u'F' : u'I';
    line.date->SetDate(Consiste::DataSemana(line.week->Value(), kind, year));
    // An emptied week box empties the date as well, which undoes the date set just above.
    if (Consiste::EmptyString(line.week->Text()))
        line.date->setText(QString());
}

// ---- Ordering level ---------------------------------------------------------------------------

void TfrmPedColPrecReg::speNivelExit(QObject*)
{
    // A blank level becomes "0", which the parameters treat the same as ordering without a level.
    if (speNivel->Text().isEmpty())
        speNivel->setText_(QStringLiteral("0"));
}

void TfrmPedColPrecReg::rbtAlfaNivClick(QObject*)
{
    speNivel->setEnabled(true);
    speNivel->setColor(TColor::clWindow);
    // Chosen by the user (a click, an arrow from "Código"), the focus is in the ordering group and the
    // level is typed next; checked by a loaded variant, as the screen opens, the focus stays put.
    if (!grbOrdProduto->isAncestorOf(QApplication::focusWidget()))
        return;
    speNivel->SetFocus();
    speNivel->selectAll(); // a typed level replaces the one shown
}

void TfrmPedColPrecReg::rbtCodigoClick(QObject*)
{
    // The level keeps its number while disabled and comes back when alphabetical ordering is
    // chosen again. It does no harm meanwhile, because P_NIVEL and P_NIVELCLAS look at rbtCodigo
    // before they look at the level.
    speNivel->setEnabled(false);
    speNivel->setColor(TColor::clBtnFace);
}

// ---- Validation rules -------------------------------------------------------------------------

namespace {
// Shows a catalogue message and stops the rule. The rules count on an exception leaving this call:
// withFocusOnFailure uses it to move the focus, and filtersReady takes it as the sign that the
// report cannot run.
void fail(const TMessages* catalogue, const char* key)
{
    Consiste::MensErro(catalogue->Msg(QString::fromLatin1(key)), true);
}
} // namespace

// Runs the checks of one field and, if they throw, puts the focus on that field before passing the
// same exception on. The rethrow is what stops the command. While m_quiet is set the focus stays
// where it is, since the user may be typing in another box.
void TfrmPedColPrecReg::withFocusOnFailure(TWinControl* control, const std::function<void()>& checks)
{
    try {
        checks();
    } catch (...) {
        if (!m_quiet)
            control->SetFocus();
        throw;
    }
}

// On leaving the box (obrigatorio false) only the code itself is checked and its name filled in.
// Before a report (true) the two ends must also agree: both empty is accepted, a final code
// without an initial one is not, and the initial code may not be greater than the final one. Equal
// codes pass and select a single end point.
void TfrmPedColPrecReg::Vd_CdProdIni(bool obrigatorio)
{
    QString code = medCdProdutoIni->Text();
    const bool empty = Consiste::EmptyString(code);
    withFocusOnFailure(medCdProdutoIni, [&] {
        if (obrigatorio && empty && !Consiste::EmptyString(medCdProdutoFin->Text()))
            fail(msgPadrao, "PRODINI_DEVE");
        if (empty)
            return;
        ValidEx(dtsProduto__, Lumeris::ptProduto, code, {}, QString(), true);
        edtNmProdutoIni->setText(Lib00210::Dados_Produto(code).value(0).toString());
        if (obrigatorio && !Consiste::EmptyString(medCdProdutoFin->Text()) &&
            codeGreater(medCdProdutoIni->Text(), medCdProdutoFin->Text()))
            fail(msgPadrao, "PROD_MAIOR");
    });
}

// The mirror of Vd_CdProdIni, without the comparison of the two codes. checkForReport runs both
// rules, so the order of the range is tested once, in the other one.
void TfrmPedColPrecReg::Vd_CdProdFin(bool obrigatorio)
{
    QString code = medCdProdutoFin->Text();
    const bool empty = Consiste::EmptyString(code);
    withFocusOnFailure(medCdProdutoFin, [&] {
        if (obrigatorio && empty && !Consiste::EmptyString(medCdProdutoIni->Text()))
            fail(msgPadrao, "PRODFIN_DEVE");
        if (empty)
            return;
        ValidEx(dtsProduto__, Lumeris::ptProduto, code, {}, QString(), true);
        edtNmProdutoFin->setText(Lib00210::Dados_Produto(code).value(0).toString());
    });
}

// Refuses a report when "Lista" is chosen and nothing has been picked. Regions are tested before
// buyers, so with both missing the user sees the region message first.
void TfrmPedColPrecReg::ListasTestes(bool obrigatorio)
{
    if (rbtListaRegi->isChecked() && stListaRegi.isEmpty() && obrigatorio) {
        if (!m_quiet)
            rbtListaRegi->SetFocus();
        fail(msgPadrao, "REGI_DEVE");
    }
    if (rbtListaComp->isChecked() && stListaComp.isEmpty() && obrigatorio) {
        if (!m_quiet)
            rbtListaComp->SetFocus();
        fail(msgPadrao, "COMP_DEVE");
    }
}

// Besides its own date, this rule holds the comparison of the two dates. The test is strict, so a
// period that starts and ends on the same day is accepted, and one whose end is a day earlier
// fails with DT_ME.
void TfrmPedColPrecReg::DataIni(bool obrigatorio)
{
    const bool empty = Consiste::EmptyString(depDataIni->Text());
    withFocusOnFailure(depDataIni, [&] {
        if (obrigatorio && empty)
            fail(msgPadrao, "DATAINI_DEVE");
        if (!depDataIni->IsDateValid())
            fail(msgPadrao, "DATAINI_INV");
        if (obrigatorio && !Consiste::EmptyString(depDataFin->Text()) && depDataFin->GetDate() < depDataIni->GetDate())
            fail(msgPadrao, "DT_ME");
    });
}

// Checks the final date alone; its order against the initial date is tested in DataIni, which
// checkForReport also runs.
void TfrmPedColPrecReg::DataFin(bool obrigatorio)
{
    const bool empty = Consiste::EmptyString(depDataFin->Text());
    withFocusOnFailure(depDataFin, [&] {
        if (obrigatorio && empty)
            fail(msgPadrao, "DATAFIN_DEVE");
        if (!depDataFin->IsDateValid())
            fail(msgPadrao, "DATAFIN_INV");
    });
}

// ---- Report commands --------------------------------------------------------------------------

void TfrmPedColPrecReg::checkForReport(bool obrigatorio, bool checkDatesAndLists)
{
    if (checkDatesAndLists) {
        depDataIni->CheckValidDate();
        depDataFin->CheckValidDate();
    }
    using Rule = void (TfrmPedColPrecReg::*)(bool);
    const Rule dataIni = &TfrmPedColPrecReg::DataIni, dataFin = &TfrmPedColPrecReg::DataFin,
               prodIni = &TfrmPedColPrecReg::Vd_CdProdIni, prodFin = &TfrmPedColPrecReg::Vd_CdProdFin;
    // The rule of the field being edited first, then its pair, then the other pair.
    std::array<Rule, 4> order{dataIni, dataFin, prodIni, prodFin};
    if (depDataFin->Focused())
        order = {dataFin, dataIni, prodIni, prodFin};
    else if (depDataIni->Focused())
        order = {dataIni, dataFin, prodIni, prodFin};
    else if (medCdProdutoFin->Focused())
        order = {prodFin, prodIni, dataIni, dataFin};
    else if (medCdProdutoIni->Focused())
        order = {prodIni, prodFin, dataIni, dataFin};
    for (const Rule rule : order)
        (this->*rule)(obrigatorio);
    if (checkDatesAndLists)
        ListasTestes(true);
}

void TfrmPedColPrecReg::sbtPrintClick(QObject* sender)
{
    // A broken rule throws here, so the base command below is not reached and nothing is printed
    // with filters that failed.
    checkForReport(true, true);
    TfrmDadosGerRel::sbtPrintClick(sender);
}

void TfrmPedColPrecReg::sbtPreviewClick(QObject* sender)
{
    checkForReport(true, true);
    TfrmDadosGerRel::sbtPreviewClick(sender);
}

void TfrmPedColPrecReg::sbtSalvarComoClick(QObject* sender)
{
    checkForReport(true, true);
    TfrmDadosGerRel::sbtSalvarComoClick(sender);
}

void TfrmPedColPrecReg::sbtReportEditClick(QObject* sender)
{
    // Editing a layout does not need a complete set of filters, so empty product codes pass; codes
    // that are filled in are still looked up.
    checkForReport(false, false);
    TfrmDadosGerRel::sbtReportEditClick(sender);
}

// ---- Report query parameters ------------------------------------------------------------------

void TfrmPedColPrecReg::rpddPadraoBeforeGetQueryParams(TParams& params, bool&)
{
    const QString codeIni = medCdProdutoIni->Text();
    // Nine Z are added so that the range also takes in the codes below the final one. A final code
    // "01" becomes "01ZZZZZZZZZ", which sorts after "01.05". With no final code the limit is the
    // nine Z alone.
    const QString codeFin = medCdProdutoFin->Text() + Consiste::Replicate(QStringLiteral("Z"), 9);
    // Read again at each run, so the parameter follows the branch in use now and not the one in
    // use when the window was created.
    refreshCentralBranch();

    using Assign = std::function<void(TParam&)>;
    std::vector<std::pair<QString, Assign>> known;
    known.emplace_back(QStringLiteral("P_CDFILIAL"),
                       [this](TParam& p) { p.SetAsVariant(QVariant(qryCentCompCDFILCENTCMP->AsString())); });
    // Registers one list under its base name and under numbered copies, since a query may need the
    // same list several times under different names. A count of 17 gives L_CDREGIAO and then
    // L_CDREGIAO1 to L_CDREGIAO17, 18 names in all. The captured reference leads to the member
    // string, which outlives these functions.
    const auto lists = [&](const QString& base, int numbered, const QString& list) {
        for (int i = 0; i <= numbered; ++i)
            known.emplace_back(i == 0 ? base : base + QString::number(i), [&list](TParam& p) { p.SetAsString(list); });
    };
    lists(QStringLiteral("L_CDREGIAO"), 17, stListaRegi);
    lists(QStringLiteral("L_CDCOMPRADOR"), 7, stListaComp);
    known.emplace_back(QStringLiteral("P_DTINI"), [this](TParam& p) { p.SetAsDateTime(depDataIni->GetDate()); });
    known.emplace_back(QStringLiteral("P_DTFIN"), [this](TParam& p) { p.SetAsDateTime(depDataFin->GetDate()); });
    known.emplace_back(QStringLiteral("P_DTINICIAL"),
                       [this](TParam& p) { p.SetAsString(DateTime::DateToStr(depDataIni->GetDate())); });
    known.emplace_back(QStringLiteral("P_DTFINAL"),
                       [this](TParam& p) { p.SetAsString(DateTime::DateToStr(depDataFin->GetDate())); });
    known.emplace_back(QStringLiteral("P_CDPRODINI"), [&](TParam& p) { p.SetAsVariant(QVariant(codeIni)); });
    known.emplace_back(QStringLiteral("P_CDPRODFIN"), [&](TParam& p) { p.SetAsVariant(QVariant(codeFin)); });
    // Tells the query whether there is a product range at all: "T" when both boxes are empty, a
    // space otherwise. The query can then ignore the two limits.
    known.emplace_back(QStringLiteral("P_TPRODUTO"), [this](TParam& p) {
        const bool none = Consiste::EmptyString(medCdProdutoIni->Text() + medCdProdutoFin->Text());
        p.SetAsVariant(QVariant(none ? QStringLiteral("T") : QStringLiteral(" ")));
    });
    // Without a level, the deepest one is used. In a tree of 5 levels, ordering by code or level 0
    // asks TamAcNivel for "5", and alphabetical ordering at level 2 asks for "2".
    known.emplace_back(QStringLiteral("P_NIVEL"), [this](TParam& p) {
        const TDBPicture* picture = Lumeris::DBPictObj(Lumeris::ptProduto);
        if (rbtCodigo->isChecked() || speNivel->Value() == 0)
            p.SetAsInteger(picture->TamAcNivel(QString::number(picture->GetTtNiveis())));
        else
            p.SetAsInteger(picture->TamAcNivel(speNivel->Text()));
    });
    // The classification printed beside each product: the node at the ordering level, else the
    // product's own node (the tree's deepest level, one above the product code).
    known.emplace_back(QStringLiteral("P_NIVELCLAS"), [this](TParam& p) {
        const TDBPicture* picture = Lumeris::DBPictObj(Lumeris::ptProduto);
        // In a tree of 5 levels this asks for "4". The lower bound of 1 keeps a tree with a single
        // level from asking for level 0.
        if (rbtCodigo->isChecked() || speNivel->Value() == 0)
            p.SetAsInteger(picture->TamAcNivel(QString::number(std::max(1, picture->GetTtNiveis() - 1))));
        else
            p.SetAsInteger(picture->TamAcNivel(speNivel->Text()));
    });
    known.emplace_back(QStringLiteral("P_CDFILIPROC"),
                       [](TParam& p) { p.SetAsVariant(QVariant(Lumeris::FiliProc())); });

    // Skipping the names the definition lacks also skips the work of finding their values, because
    // each value is computed only when its function is called.
    for (const auto& [name, assign] : known)
        if (ExistParam(params, name))
            assign(params.ParamByName(name));
}

// ---- The count of what the filters select ----------------------------------------------------

namespace {
// The rules' messages while they run for the count: kept from the user, never shown.
class QuietDialogs final : public IDialogService
{
public:
    void showError(const QString&) override {}
    void showInfo(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    bool askText(const QString&, const QString&, QString&) override { return false; }
    bool pickList(TDataSource*, const QString&, const QString&, QString&) override { return false; }
    bool lookup(TDataSource*, const QString&) override { return false; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool choosePrinter(QPrinter&) override { return false; }
};

// Writes a number in Brazilian form with its noun: 1 gives "1 item", 1234 gives "1.234 itens", and
// 0 takes the plural.
QString counted(qint64 n, const char* one, const char* many)
{
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}
} // namespace

// True both while the delay runs and while the counter works, so the time between a change and the
// start of its count is included.
bool TfrmPedColPrecReg::countPending() const
{
    return m_countDelay->isActive() || m_count->busy();
}

// The one entry for any change of filter. The running count is cancelled first, so an answer for
// the old filters is not shown over the new ones, and the delay then starts from zero.
void TfrmPedColPrecReg::filtersChanged()
{
    if (!m_counting)
        return;
    m_count->cancel(); // what it would count is no longer asked
    m_countDelay->start();
    setProperty("backgroundWork", true);
}

// The rules of print, preview and save as, in the same order, without a message, a move of the focus
// or a name filled in: whether the report could run with these filters.
bool TfrmPedColPrecReg::filtersReady()
{
    // Declared before the guard so that it is destroyed after it. By then the former dialog
    // service has been put back, and nothing points at this local object any more.
    QuietDialogs quiet;
    IDialogService* shown = Dialogs::install(&quiet);
    // The product rules write the names they look up into these two boxes. The texts are kept so
    // the guard can put them back, whether the rules pass or throw.
    const QString nameIni = edtNmProdutoIni->text(), nameFin = edtNmProdutoFin->text();
    m_quiet = true;
    const auto restore = qScopeGuard([&] {
        m_quiet = false;
        Dialogs::install(shown);
        edtNmProdutoIni->setText(nameIni);
        edtNmProdutoFin->setText(nameFin);
    });
    try {
        // The date editors' own check is left out by passing false, which also leaves out the
        // lists; those are therefore tested separately on the next line.
        checkForReport(true, false);
        ListasTestes(true);
        return true;
    } catch (...) {
        return false;
    }
}

// Runs when the delay ends. It checks the filters, loads the chosen definition, fills its
// parameters as a report run would and hands the request to the background counter. A dash is
// shown when there is nothing to count, and a failure goes to showCountFailure.
void TfrmPedColPrecReg::startCount()
{
    // The rules and the parameters read through the host's connection: never while a report run or a
    // picker (a modal dialog) reads through it.
    if (ReportActions::running() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // Tries again after another delay, for as long as the report or dialog lasts. The
        // backgroundWork property stays true meanwhile, because the count is still owed.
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
        // report's run gets from this window.
        const QString path = cbbReportNames->currentData().toString();
        // With no definition chosen there is nothing to load. Throwing EAbort leads to the same
        // dash as an abort from any call below.
        if (path.isEmpty())
            throw EAbort();
        auto definition = std::make_shared<Report::Definition>(Report::load(path));
        TParams params = Report::queryParams(*definition, DBGeral::connectionName());
        bool handled = false;
        rpddPadraoBeforeGetQueryParams(params, handled);
        // Held by the window so that the definition lives on after this method returns. showCount
        // does nothing until it has been set.
        m_countDefinition = definition;
        // The order of the two expressions is the order of the results: showCount takes the first
        // value as the rows and the second as the suppliers.
        m_count->request(*definition, params,
                         {QStringLiteral("COUNT(*)"), QStringLiteral("COUNT(DISTINCT CDFORNEC)")}, true);
        setCountLine(QStringLiteral("Calculando…"));
    } catch (const EAbort&) {
        setCountLine(QStringLiteral("—"));
        setProperty("backgroundWork", false);
    } catch (const EUserError& e) {
        showCountFailure(e.sentence(), e.detail());
    }
}

// Shows the result of a count. With 1234 rows, 1 supplier and 12 pages the line reads "1.234 itens
// de 1 fornecedor · cerca de 12 páginas". When the pages are not known yet and the counter is
// still busy, the line says they are being calculated.
void TfrmPedColPrecReg::showCount(const QList<qint64>& values, qint64 pages)
{
    setProperty("backgroundWork", countPending());
    // Both values are needed below, so a shorter answer is dropped and the line on screen stays as
    // it is.
    if (values.size() < 2 || !m_countDefinition)
        return;
    const qint64 rows = values[0], suppliers = values[1];
    if (rows == 0) {
        setCountLine(QStringLiteral("Nenhum item com estes filtros."));
        return;
    }
    // The report's own words: its total is "Total de itens solicitados", one row per product and supplier.
    QString line = QStringLiteral("%1 de %2")
                       .arg(counted(rows, "item", "itens"), counted(suppliers, "fornecedor", "fornecedores"));
    if (pages > 0)
        line += QStringLiteral(" · cerca de %1").arg(counted(pages, "página", "páginas"));
    else if (m_count->busy())
        line += QStringLiteral(" · calculando as páginas…");
    setCountLine(line);
}

void TfrmPedColPrecReg::showCountFailure(const QString& sentence, const QString& detail)
{
    // Set from countPending and not simply to false, because a newer change may already have
    // started the next delay.
    setProperty("backgroundWork", countPending());
    setCountLine(QStringLiteral("Não foi possível contar: ") + sentence, ErrorDetail::join(sentence, detail));
}

void TfrmPedColPrecReg::setCountLine(const QString& text, const QString& tip)
{
    // Cut to the lines the corner holds; the whole text stays in the tooltip.
    QString shown = text;
    const QFontMetrics metrics(lblContagem->font());
    // Only whole lines count: at a height of 60 and a line spacing of 16 there is room for 3
    // lines, or 48 pixels. At least one line is assumed, however large the font is.
    const int lines = std::max(1, lblContagem->height() / metrics.lineSpacing());
    const QRect room(0, 0, lblContagem->width(), metrics.lineSpacing() * lines);
    // Each pass makes the text one character shorter: two are dropped and the dots added, so
    // "abcd" becomes "ab…" and then "a…". It ends when the text fits or only one character is
    // left.
    while (shown.size() > 1 && metrics.boundingRect(room, Qt::TextWordWrap, shown).height() > room.height())
        shown = shown.left(shown.size() - 2) + u'…';
    lblContagem->setText(shown);
    // A tip from the caller, such as an error's detail, wins. Otherwise the full text becomes the
    // tooltip only if it was cut, since repeating a text already in full view would add nothing.
    lblContagem->setToolTip(tip.isEmpty() ? (shown == text ? QString() : text) : tip);
    lblContagem->setAccessibleDescription(tip.isEmpty() ? text : tip);
}

// ---- Variants ---------------------------------------------------------------------------------

namespace {
// Saves "all" as a mode of its own and not as an empty list of codes, so a list with nothing
// picked can be told apart from a choice of everything when the variant is loaded.
QJsonObject listState(const QString& list)
{
    if (ListFormat::isAll(list))
        return {{QStringLiteral("mode"), QStringLiteral("all")}};
    return {{QStringLiteral("mode"), QStringLiteral("list")},
            {QStringLiteral("codes"), QJsonArray::fromStringList(ListFormat::decode(list))}};
}

// An empty masked edit still shows its picture's separators: that is no code.
QString productCode(const TMaskEdit* edit)
{
    return Consiste::EmptyString(edit->Text()) ? QString() : edit->Text().trimmed();
}

// Gives a null QDate for an empty or invalid box, which callers can test with isValid instead of
// storing a date nobody entered.
QDate fieldDate(TDateEditPlus* date)
{
    return Consiste::EmptyString(date->Text()) || !date->IsDateValid() ? QDate()
                                                                       : DateTime::toQDate(date->GetDate());
}
} // namespace

// Describes the current filters as JSON for a saved variant. A fixed validity takes the two dates
// on the screen; any other kind is stored as the rule it was given, and its dates are worked out
// when the variant is loaded.
QJsonObject TfrmPedColPrecReg::variantState(const FilterVariants::Validity& rule) const
{
    FilterVariants::Validity validity = rule;
    if (validity.kind == FilterVariants::Validity::Kind::Fixed) {
        validity.from = fieldDate(depDataIni);
        validity.to = fieldDate(depDataFin);
    }
    return {
        {QStringLiteral("regions"), listState(stListaRegi)},
        {QStringLiteral("buyers"), listState(stListaComp)},
        {QStringLiteral("validity"), FilterVariants::toJson(validity)},
        {QStringLiteral("products"), QJsonObject{{QStringLiteral("from"), productCode(medCdProdutoIni)},
                                                 {QStringLiteral("to"), productCode(medCdProdutoFin)}}},
        {QStringLiteral("ordering"),
         rbtAlfaNiv->isChecked() ? QStringLiteral("alpha") : QStringLiteral("code")},
        {QStringLiteral("level"), speNivel->Value()},
    };
}

// Puts saved filters back into the controls and returns one note for each part that could not be
// restored in full. The parts are loaded one after another, so a region that no longer exists does
// not keep the dates or products from loading.
QStringList TfrmPedColPrecReg::applyVariantState(const QJsonObject& state)
{
    QStringList notes;
    // A part that cannot be read is named and skipped; the rest loads.
    const auto part = [&](const QString& what, const std::function<void()>& load) {
        // Only EUserError becomes a note, such as "Região: não existe(m) mais 007."; other
        // exceptions leave the method and end the load.
        try {
            load();
        } catch (const EUserError& e) {
            notes << QStringLiteral("%1: %2.").arg(what, e.text());
        }
    };
    // One row of this table holds all that differs between the region and buyer lists, so the loop
    // below can load both with the same steps. The list and name entries are pointers because the
    // loop writes into the window's own members.
    struct ListLine
    {
        const char* key;
        const char* what;
        TRadioButton* all;
        TRadioButton* lista;
        void (TfrmPedColPrecReg::*allClick)(QObject*);
        void (TfrmPedColPrecReg::*listaClick)(QObject*);
        TADOIBQuery* query;
        const char* keyField;
        const char* nameField;
        QString* list;
        QMap<QString, QString>* names;
        QLabel* label;
    };
    const ListLine lines[] = {
        {"regions", "Região", rbtTodosRegi, rbtListaRegi, &TfrmPedColPrecReg::rbtTodosRegiClick,
         &TfrmPedColPrecReg::rbtListaRegiClick, qryRegiao, "CDREGIAO", "NMREGIAO", &stListaRegi, &m_namesRegi,
         lblListaRegi},
        {"buyers", "Comprador", rbtTodosComp, rbtListaComp, &TfrmPedColPrecReg::rbtTodosCompClick,
         &TfrmPedColPrecReg::rbtListaCompClick, qryComprador, "CDOPERADOR", "NMOPERADOR", &stListaComp,
         &m_namesComp, lblListaComp},
    };
    for (const ListLine& l : lines)
        part(QString::fromUtf8(l.what), [&] {
            const QJsonObject o = state.value(QString::fromLatin1(l.key)).toObject();
            // Anything other than "list" is loaded as all, including a variant that has no entry
            // for this filter.
            if (o.value(QStringLiteral("mode")).toString() != QLatin1String("list")) {
                l.all->setChecked(true);
                (this->*l.allClick)(l.all);
                return;
            }
            // The radio is checked and its click handler also called directly, so the search
            // button and the list are set whether or not checking it ran the handler. The handler
            // empties the list, so it has to run before the saved codes are stored.
            l.lista->setChecked(true);
            (this->*l.listaClick)(l.lista);
            *l.names = namesOf(l.query, QString::fromLatin1(l.keyField), QString::fromLatin1(l.nameField));
            // Sorts the saved codes by whether the table still has them. If 1, 2 and 3 were saved
            // and 2 is gone, the list becomes 1 and 3, and the note names 2.
            QStringList kept, gone;
            for (const QJsonValue& v : o.value(QStringLiteral("codes")).toArray())
                (l.names->contains(v.toString()) ? kept : gone) << v.toString();
            *l.list = ListFormat::encode(kept); // the codes still there are kept
            // Shown before the throw below, so the codes that were kept appear even when others
            // are reported as missing.
            showPicked(l.label, *l.list, *l.names);
            if (!gone.isEmpty())
                throw EUserError(
                    QStringLiteral("não existe(m) mais %1").arg(gone.join(QStringLiteral(", "))));
        });

    part(QStringLiteral("Validade"), [&] {
        // The saved rule is resolved against today's date, so a rule that is not fixed can give
        // other dates each time it is loaded.
        const auto [from, to] = FilterVariants::resolve(
            FilterVariants::validityFromJson(state.value(QStringLiteral("validity")).toObject()),
            DateTime::toQDate(DateTime::Date()));
        for (const auto& [date, day] : {std::pair{from, DateLine{speDataIni, depDataIni, edtDataIni}},
                                        std::pair{to, DateLine{speDataFin, depDataFin, edtDataFin}}}) {
            if (date.isValid())
                day.date->SetDate(DateTime::fromQDate(date));
            else
                day.date->setText(QString());
            // Called directly so that the week and the day name follow the new date, also when the
            // box was emptied.
            dateChanged(day);
        }
    });

    const QJsonObject products = state.value(QStringLiteral("products")).toObject();
    for (const auto& [key, what, edit, name] :
         {std::tuple{QStringLiteral("from"), QStringLiteral("Produto inicial"), medCdProdutoIni,
                     edtNmProdutoIni},
          std::tuple{QStringLiteral("to"), QStringLiteral("Produto final"), medCdProdutoFin,
                     edtNmProdutoFin}})
        part(what, [&, key = key, edit = edit, name = name] {
            // Files saved before empty codes were stored as "" hold the picture's separators instead.
            const QString code = products.value(key).toString().trimmed();
            // Both boxes are emptied first. If the code is gone, the part ends in a note with the
            // boxes blank, not with the earlier product still in place.
            edit->setText(QString());
            name->setText(QString());
            if (Consiste::EmptyString(code))
                return;
            // The lookup gets a copy of its own to work on, so the code placed in the box is the
            // one that was saved.
            QString found = code;
            if (!CodeInList(dtsProduto__, Lumeris::ptProduto, found))
                throw EUserError(QStringLiteral("%1 não existe mais").arg(code));
            // Code first, then name, because a change of the code blanks the name.
            edit->setText(code);
            name->setText(Lib00210::Dados_Produto(code).value(0).toString());
        });

    part(QStringLiteral("Ordenação"), [&] {
        if (state.value(QStringLiteral("ordering")).toString() == QLatin1String("alpha")) {
            rbtAlfaNiv->setChecked(true);
            rbtAlfaNivClick(rbtAlfaNiv);
        } else {
            rbtCodigo->setChecked(true);
            rbtCodigoClick(rbtCodigo);
        }
        // A missing level reads as 0. The ordering is already set at this point, so a level
        // outside the range costs only the level: with a maximum of 3, a saved 5 gives the note
        // "Ordenação: nível 5 fora de 0 a 3." and the box keeps its number.
        const int level = state.value(QStringLiteral("level")).toInt();
        if (level < speNivel->MinValue() || level > speNivel->MaxValue())
            throw EUserError(QStringLiteral("nível %1 fora de %2 a %3")
                                 .arg(level)
                                 .arg(speNivel->MinValue())
                                 .arg(speNivel->MaxValue()));
        speNivel->setValue(level);
    });
    return notes;
}

// ---- Entry ------------------------------------------------------------------------------------

void CriaPedColPrecReg()
{
    // Lives until the function returns, so it covers both creating the window and showing it.
    const Screen::HourGlass hourGlass;
    // A window destroyed behind our back (its frame closed by the host) is recreated, never reached.
    if (!boStCriado || !frmPedColPrecReg) {
        TApplication::CreateForm(frmPedColPrecReg);
        boStCriado = true;
    }
    // Reached for a new window and for one already open, so a second call brings back the same
    // window with its filters as they were.
    frmPedColPrecReg->Show();
    frmPedColPrecReg->setNormal();
}
