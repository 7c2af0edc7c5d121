#include "TfrmPedColPrecReg.h"

#include "ui/controls/TApplication.h"
#include "data/ProductData.h"
#include "ui/dialogs/ValidEx.h"
#include "reports/TReportDesignerDialog.h"
#include "core/Consiste.h"
#include "ui/controls/Glyphs.h"
#include "core/Lumeris.h"
#include "ui_TfrmPedColPrecReg.h"

#include <tuple>

#include <QApplication>

QPointer<TfrmPedColPrecReg> frmPedColPrecReg;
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

const QStringList kDayNames = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                               QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                               QStringLiteral("Sábado")};

TADOIBStringField* field(TADOIBQuery* query, const char* objectName, const char* fieldName, const char* label,
                         int size = 0)
{
    auto* f = new TADOIBStringField(query, QString::fromLatin1(fieldName));
    f->setObjectName(QString::fromLatin1(objectName));
    f->DisplayLabel = QString::fromUtf8(label);
    if (size > 0)
        f->Size = size;
    return f;
}

// What assistive technology says of each control: its name and what it is for.
const struct
{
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
    return a.toUtf8() > b.toUtf8();
}

} // namespace

TfrmPedColPrecReg::TfrmPedColPrecReg(QWidget* parent) : TfrmDadosGerRel(parent)
{
    Ui::TfrmPedColPrecReg layout;
    layout.setupUi(grbDadosRel);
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
    lblCodRel->setGeometry(panMenu->width() - 40 - 6, lblCodRel->y(), 40, lblCodRel->height());
    msgPadrao->setMessages(kCatalogue);
    for (const auto& a : kAccessible)
        if (auto* control = findChild<QWidget*>(QString::fromLatin1(a.control))) {
            control->setAccessibleName(QString::fromUtf8(a.name));
            control->setAccessibleDescription(QString::fromUtf8(a.description));
        }

    for (TButtonFlat* b : {static_cast<TButtonFlat*>(sbtRegiao), static_cast<TButtonFlat*>(sbtComprador),
                           static_cast<TButtonFlat*>(sbtProdIni), static_cast<TButtonFlat*>(sbtProdFin)})
        b->setGlyph(Glyphs::search());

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
        label->setGeometry(72, 17, group->width() - 76, 17);
        label->setAccessibleName(QString::fromUtf8(accessible));
        return label;
    };
    lblListaRegi = pickedLabel(grbRegiao, "lblListaRegi", "Região — escolhidas");
    lblListaComp = pickedLabel(grbComprador, "lblListaComp", "Comprador — escolhidos");

    // The free corner right of the buyer group, above the ordering group: no control moves. The
    // report's own words: its total is "Total de itens solicitados", one row per product and supplier.
    enableCount(QRect(300, 50, 133, 60),
                {{QStringLiteral("COUNT(*)"), "item", "itens"},
                 {QStringLiteral("COUNT(DISTINCT CDFORNEC)"), "fornecedor", "fornecedores"}});

    createQueries();
    for (TBtnPesquisa* b : {sbtProdIni, sbtProdFin}) {
        b->Title = QStringLiteral("Produto");
        b->DataSource = dtsProduto__;
        b->EmptyError = QStringLiteral("Não há produto cadastrado.");
    }
    sbtProdIni->setAssociate(medCdProdutoIni);
    sbtProdFin->setAssociate(medCdProdutoFin);
    createLists();
    bindHandlers();
    FilterFields fields;
    fields.lists = {&regions(), &buyers()};
    fields.validFrom = depDataIni;
    fields.validTo = depDataFin;
    fields.productFrom = medCdProdutoIni;
    fields.productTo = medCdProdutoFin;
    fields.productFromName = edtNmProdutoIni;
    fields.productToName = edtNmProdutoFin;
    fields.products = dtsProduto__;
    fields.byCode = rbtCodigo;
    fields.alphabetical = rbtAlfaNiv;
    fields.level = speNivel;
    declareFilters(fields);
}

TfrmPedColPrecReg::~TfrmPedColPrecReg() = default;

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
    // The InterBase text is the default one without the blanks that end two lines of its FROM clause:
    // line for line what the InterBase installations have always sent.
    qryCentComp->SQL_IB = qryCentComp->SQL;
    qryCentComp->SQL_IB[3] = QStringLiteral("FROM");
    qryCentComp->SQL_IB[5] = QStringLiteral("  FILIAL");
    qryCentCompCDFILCENTCMP = field(qryCentComp, "qryCentCompCDFILCENTCMP", "CDFILCENTCMP", "Código", 4);
    qryCentCompNMFILIAL_CENTRAL = field(qryCentComp, "qryCentCompNMFILIAL_CENTRAL", "NMFILIAL_CENTRAL", "Nome", 30);

    dtsRegiao__ = source("dtsRegiao__", qryRegiao);
    dtsComprador__ = source("dtsComprador__", qryComprador);
    dtsProduto__ = source("dtsProduto__", qryProduto);
}

void TfrmPedColPrecReg::createLists()
{
    // A definition reads a list in several places of its query, each under a numbered copy of the name:
    // 17 region and 7 buyer copies are what the definitions written for this window may use.
    const std::pair<ListFilter::Row, QString*> rows[] = {
        {{"regions", "Região", rbtTodosRegi, rbtListaRegi, sbtRegiao, lblListaRegi, qryRegiao, dtsRegiao__,
          "CDREGIAO", "NMREGIAO", "L_CDREGIAO", 17, "Regiao", "Regiao_cad", "REGI_DEVE"},
         &stListaRegi},
        {{"buyers", "Comprador", rbtTodosComp, rbtListaComp, sbtComprador, lblListaComp, qryComprador,
          dtsComprador__, "CDOPERADOR", "NMOPERADOR", "L_CDCOMPRADOR", 7, "Comprador", "Cmp_cad",
          "COMP_DEVE"},
         &stListaComp},
    };
    m_lists.reserve(std::size(rows)); // the rows are referred to by address
    for (const auto& [row, list] : rows)
        m_lists.emplace_back(row, *list, msgPadrao, [this] { filtersChanged(); });
}

void TfrmPedColPrecReg::bindHandlers()
{
    using Handler = void (TfrmPedColPrecReg::*)(QObject*);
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

    rpddPadrao->BeforeGetQueryParams = [this](TParams& params, bool& handled) {
        rpddPadraoBeforeGetQueryParams(params, handled);
    };
}

// ---- Lifecycle --------------------------------------------------------------------------------

void TfrmPedColPrecReg::FormCreate(QObject* sender)
{
    TfrmDadosGerRel::FormCreate(sender);
    boPrimAtivacao = true;
    refreshCentralBranch();
}

void TfrmPedColPrecReg::FormActivate(QObject* sender)
{
    TfrmDadosGerRel::FormActivate(sender);
    Refresh();
    if (!boPrimAtivacao)
        return;
    stListaRegi = QStringLiteral("T");
    stListaComp = QStringLiteral("T");
    medCdProdutoIni->setEditMask(Lumeris::DBPict(Lumeris::ptProduto));
    medCdProdutoFin->setEditMask(Lumeris::DBPict(Lumeris::ptProduto));
    qryProdutoCDPRODUTO->EditMask = Lumeris::DBPict(Lumeris::ptProduto);
    qryProdutoCDARVPROD->EditMask = Lumeris::DBPict(Lumeris::ptProduto);
    depDataIniDateChange(depDataIni);
    depDataFinDateChange(depDataFin);
    // A level groups the report: the code's own level would give a group per product, and the one
    // above it is the classification printed beside each product (P_NIVELCLAS); neither is offered.
    // A tree of fewer than two levels offers them all.
    const int levels = Lumeris::DBPictObj(Lumeris::ptProduto)->GetTtNiveis();
    speNivel->setMaxValue(levels < 2 ? levels : levels - 2);
    speNivel->setToolTip(QStringLiteral("Nível de 0 a %1: digite ou use as setas").arg(speNivel->MaxValue()));
    boPrimAtivacao = false;
    filtersInPlace();
}

void TfrmPedColPrecReg::FormClose(QObject* sender, TCloseAction& action)
{
    TfrmDadosGerRel::FormClose(sender, action);
    boStCriado = false;
}

void TfrmPedColPrecReg::refreshCentralBranch()
{
    qryCentComp->Close();
    qryCentComp->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsVariant(QVariant(Lumeris::FiliProc()));
    qryCentComp->Open();
}

// ---- Region and buyer lists -------------------------------------------------------------------

void TfrmPedColPrecReg::rbtTodosRegiClick(QObject*)
{
    regions().chooseAll();
}

void TfrmPedColPrecReg::rbtListaRegiClick(QObject*)
{
    regions().chooseList();
}

void TfrmPedColPrecReg::sbtRegiaoClick(QObject*)
{
    regions().pick();
}

void TfrmPedColPrecReg::rbtListaRegiKeyDown(QObject*, int& key, TShiftState)
{
    regions().keyDown(key);
}

void TfrmPedColPrecReg::rbtTodosCompClick(QObject*)
{
    buyers().chooseAll();
}

void TfrmPedColPrecReg::rbtListaCompClick(QObject*)
{
    buyers().chooseList();
}

void TfrmPedColPrecReg::sbtCompradorClick(QObject*)
{
    buyers().pick();
}

void TfrmPedColPrecReg::rbtListaCompKeyDown(QObject*, int& key, TShiftState)
{
    buyers().keyDown(key);
}

// ---- Product range ----------------------------------------------------------------------------

void TfrmPedColPrecReg::medCdProdutoIniChange(QObject*)
{
    edtNmProdutoIni->setText(QString());
}

void TfrmPedColPrecReg::medCdProdutoIniExit(QObject*)
{
    Vd_CdProdIni(false);
}

void TfrmPedColPrecReg::sbtProdIniAfterPesq(QObject*)
{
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

void TfrmPedColPrecReg::dateChanged(const DateLine& line)
{
    line.dayName->setText(Consiste::NomeSemana(line.date->GetDate()).left(3));
    if (line.date->Focused() || Consiste::EmptyString(line.date->Text())) {
        line.week->setText_(QString());
        return;
    }
    if (line.week->Focused())
        return;
    line.week->setValue(Consiste::NumeroSemana(line.date->GetDate()));
}

void TfrmPedColPrecReg::dateLeft(const DateLine& line, bool finalLine)
{
    line.date->CheckValidDate();
    if (Consiste::EmptyString(line.date->Text()))
        return;
    if (finalLine && !line.date->IsDateValid())
        return;
    line.week->setValue(Consiste::NumeroSemana(line.date->GetDate()));
}

void TfrmPedColPrecReg::weekChanged(const DateLine& line)
{
    if (!line.week->Focused())
        return;
    // A text that is no valid date has no year: the week then refers to the current year.
    const bool noDate = Consiste::EmptyString(line.date->Text()) || !line.date->IsDateValid();
    const int year = DateTime::YearOf(noDate ? DateTime::Date() : line.date->GetDate());
    const TDateTime lastDay = DateTime::EncodeDate(year, 12, 31);
    if (line.week->Value() > 53)
        line.week->setValue(53);
    if (line.week->Value() == 53 && Consiste::NumeroSemana(lastDay) == 52)
        line.week->setValue(52);
    // A week chosen as the end of the period ends with its last day, not its first.
    const QChar kind = line.date == depDataFin ? u'F' : u'I';
    line.date->SetDate(Consiste::DataSemana(line.week->Value(), kind, year));
    if (Consiste::EmptyString(line.week->Text()))
        line.date->setText(QString());
}

// ---- Ordering level ---------------------------------------------------------------------------

void TfrmPedColPrecReg::speNivelExit(QObject*)
{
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
    speNivel->setEnabled(false);
    speNivel->setColor(TColor::clBtnFace);
}

// ---- Validation rules -------------------------------------------------------------------------

namespace {
RuleCheck failure(const char* key, TWinControl* control)
{
    return RuleFailure{QString::fromLatin1(key), control, {}, false};
}
} // namespace

RuleCheck TfrmPedColPrecReg::productCheck(QString& code, TMaskEdit* edit, const TMaskEdit* other,
                                          const char* requiredKey, bool obrigatorio) const
{
    if (Consiste::EmptyString(code))
        return obrigatorio && !Consiste::EmptyString(other->Text()) ? failure(requiredKey, edit)
                                                                    : std::nullopt;
    const QString refused = ValidExMessage(dtsProduto__, Lumeris::ptProduto, code, QString());
    if (!refused.isEmpty())
        return RuleFailure{{}, edit, refused, false};
    return std::nullopt;
}

// Only the initial code's rule checks the order of the range.
RuleCheck TfrmPedColPrecReg::productOrderCheck(bool obrigatorio) const
{
    if (obrigatorio && !Consiste::EmptyString(medCdProdutoIni->Text()) &&
        !Consiste::EmptyString(medCdProdutoFin->Text()) &&
        codeGreater(medCdProdutoIni->Text(), medCdProdutoFin->Text()))
        return failure("PROD_MAIOR", medCdProdutoIni);
    return std::nullopt;
}

// Only the initial date's rule checks the order of the period.
RuleCheck TfrmPedColPrecReg::dataIniCheck(bool obrigatorio) const
{
    if (obrigatorio && Consiste::EmptyString(depDataIni->Text()))
        return failure("DATAINI_DEVE", depDataIni);
    if (!depDataIni->IsDateValid())
        return failure("DATAINI_INV", depDataIni);
    if (obrigatorio && !Consiste::EmptyString(depDataFin->Text()) &&
        depDataFin->GetDate() < depDataIni->GetDate())
        return failure("DT_ME", depDataIni);
    return std::nullopt;
}

RuleCheck TfrmPedColPrecReg::dataFinCheck(bool obrigatorio) const
{
    if (obrigatorio && Consiste::EmptyString(depDataFin->Text()))
        return failure("DATAFIN_DEVE", depDataFin);
    if (!depDataFin->IsDateValid())
        return failure("DATAFIN_INV", depDataFin);
    return std::nullopt;
}

void TfrmPedColPrecReg::Vd_CdProdIni(bool obrigatorio)
{
    RulePresenter::focusOnFailure(medCdProdutoIni, [&] {
        QString code = medCdProdutoIni->Text();
        rulePresenter.enforce(
            productCheck(code, medCdProdutoIni, medCdProdutoFin, "PRODINI_DEVE", obrigatorio));
        if (Consiste::EmptyString(code))
            return;
        // The name stays even when the order then fails.
        edtNmProdutoIni->setText(Lib00210::Dados_Produto(code).value(0).toString());
        rulePresenter.enforce(productOrderCheck(obrigatorio));
    });
}

void TfrmPedColPrecReg::Vd_CdProdFin(bool obrigatorio)
{
    RulePresenter::focusOnFailure(medCdProdutoFin, [&] {
        QString code = medCdProdutoFin->Text();
        rulePresenter.enforce(
            productCheck(code, medCdProdutoFin, medCdProdutoIni, "PRODFIN_DEVE", obrigatorio));
        if (!Consiste::EmptyString(code))
            edtNmProdutoFin->setText(Lib00210::Dados_Produto(code).value(0).toString());
    });
}

void TfrmPedColPrecReg::ListasTestes(bool obrigatorio)
{
    for (const ListFilter& l : m_lists)
        rulePresenter.enforce(l.check(obrigatorio));
}

void TfrmPedColPrecReg::DataIni(bool obrigatorio)
{
    RulePresenter::focusOnFailure(depDataIni, [&] { rulePresenter.enforce(dataIniCheck(obrigatorio)); });
}

void TfrmPedColPrecReg::DataFin(bool obrigatorio)
{
    RulePresenter::focusOnFailure(depDataFin, [&] { rulePresenter.enforce(dataFinCheck(obrigatorio)); });
}

// The rules of print, preview and save as, checked without a message, a move of the focus or a name
// filled in. A check the database fails lets nothing be counted either.
bool TfrmPedColPrecReg::filtersReady()
{
    QString codeIni = medCdProdutoIni->Text(), codeFin = medCdProdutoFin->Text();
    const std::function<RuleCheck()> checks[] = {
        [&] { return dataIniCheck(true); },
        [&] { return dataFinCheck(true); },
        [&] { return productCheck(codeIni, medCdProdutoIni, medCdProdutoFin, "PRODINI_DEVE", true); },
        [&] { return productOrderCheck(true); },
        [&] { return productCheck(codeFin, medCdProdutoFin, medCdProdutoIni, "PRODFIN_DEVE", true); },
        [&] { return regions().check(true); },
        [&] { return buyers().check(true); },
    };
    try {
        return std::none_of(std::begin(checks), std::end(checks),
                            [](const auto& check) { return check().has_value(); });
    } catch (const std::exception&) {
        return false;
    }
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
    checkForReport(true, true);
    TfrmDadosGerRel::sbtPrintClick(sender);
}

void TfrmPedColPrecReg::sbtPreviewClick(QObject* sender)
{
    checkForReport(true, true);
    TfrmDadosGerRel::sbtPreviewClick(sender);
}

void TfrmPedColPrecReg::exportToFile(Report::ExportFormat format, const QString& file)
{
    checkForReport(true, true);
    TfrmDadosGerRel::exportToFile(format, file);
}

void TfrmPedColPrecReg::sbtSalvarComoClick(QObject* sender)
{
    checkForReport(true, true);
    TfrmDadosGerRel::sbtSalvarComoClick(sender);
}

void TfrmPedColPrecReg::sbtReportEditClick(QObject* sender)
{
    checkForReport(false, false);
    TfrmDadosGerRel::sbtReportEditClick(sender);
}

// ---- Report query parameters ------------------------------------------------------------------

void TfrmPedColPrecReg::rpddPadraoBeforeGetQueryParams(TParams& params, bool&)
{
    const QString codeIni = medCdProdutoIni->Text();
    // The range ends after every code that begins with the final one: "Z" sorts after the digits and
    // separators of a code (nine of them, as the definitions have always been given).
    const QString codeFin = medCdProdutoFin->Text() + Consiste::Replicate(QStringLiteral("Z"), 9);
    refreshCentralBranch();

    using Assign = std::function<void(TParam&)>;
    std::vector<std::pair<QString, Assign>> known;
    known.emplace_back(QStringLiteral("P_CDFILIAL"),
                       [this](TParam& p) { p.SetAsVariant(QVariant(qryCentCompCDFILCENTCMP->AsString())); });
    for (const ListFilter& l : m_lists)
        for (const QString& name : l.parameterNames())
            known.emplace_back(name, [&l](TParam& p) { p.SetAsString(l.list()); });
    known.emplace_back(QStringLiteral("P_DTINI"), [this](TParam& p) { p.SetAsDateTime(depDataIni->GetDate()); });
    known.emplace_back(QStringLiteral("P_DTFIN"), [this](TParam& p) { p.SetAsDateTime(depDataFin->GetDate()); });
    known.emplace_back(QStringLiteral("P_DTINICIAL"),
                       [this](TParam& p) { p.SetAsString(DateTime::DateToStr(depDataIni->GetDate())); });
    known.emplace_back(QStringLiteral("P_DTFINAL"),
                       [this](TParam& p) { p.SetAsString(DateTime::DateToStr(depDataFin->GetDate())); });
    known.emplace_back(QStringLiteral("P_CDPRODINI"), [&](TParam& p) { p.SetAsVariant(QVariant(codeIni)); });
    known.emplace_back(QStringLiteral("P_CDPRODFIN"), [&](TParam& p) { p.SetAsVariant(QVariant(codeFin)); });
    known.emplace_back(QStringLiteral("P_TPRODUTO"), [this](TParam& p) {
        const bool none = Consiste::EmptyString(medCdProdutoIni->Text() + medCdProdutoFin->Text());
        p.SetAsVariant(QVariant(none ? QStringLiteral("T") : QStringLiteral(" ")));
    });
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
        if (rbtCodigo->isChecked() || speNivel->Value() == 0)
            p.SetAsInteger(picture->TamAcNivel(QString::number(std::max(1, picture->GetTtNiveis() - 1))));
        else
            p.SetAsInteger(picture->TamAcNivel(speNivel->Text()));
    });
    known.emplace_back(QStringLiteral("P_CDFILIPROC"),
                       [](TParam& p) { p.SetAsVariant(QVariant(Lumeris::FiliProc())); });

    for (const auto& [name, assign] : known)
        if (ExistParam(params, name))
            assign(params.ParamByName(name));
}

// ---- Entry ------------------------------------------------------------------------------------

void CriaPedColPrecReg()
{
    const Screen::HourGlass hourGlass;
    // A window destroyed behind our back (its frame closed by the host) is recreated, never reached.
    if (!boStCriado || !frmPedColPrecReg) {
        TApplication::CreateForm(frmPedColPrecReg);
        boStCriado = true;
    }
    frmPedColPrecReg->Show();
    frmPedColPrecReg->setNormal();
}
