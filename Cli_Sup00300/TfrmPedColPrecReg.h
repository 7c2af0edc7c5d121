#pragma once
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "ui/reports/TfrmDadosGerRel.h"
#include "ui/controls/TButtonFlat.h"
#include "ui/controls/TDateEditPlus.h"
#include "ui/controls/TEdit.h"
#include "ui/controls/TRadioButton.h"
#include "ui/controls/TSpinEdit.h"

#include "ui/reports/ListFilter.h"

#include <QPointer>
#include <vector>

#if defined(PKG_SUP00300_LIBRARY)
#define PKG_SUP00300_EXPORT Q_DECL_EXPORT
#else
#define PKG_SUP00300_EXPORT Q_DECL_IMPORT
#endif

// The filter window of the price-collection request by region ("Pedido de Coleta por Região").
class PKG_SUP00300_EXPORT TfrmPedColPrecReg : public TfrmDadosGerRel
{
    Q_OBJECT
public:
    explicit TfrmPedColPrecReg(QWidget* parent = nullptr);
    ~TfrmPedColPrecReg() override;

    // The controls of the layout (TfrmPedColPrecReg.ui), laid into the base window's filter group.
    QGroupBox* grbRegiao;
    TRadioButton* rbtTodosRegi;
    TRadioButton* rbtListaRegi;
    TButtonFlat* sbtRegiao;
    QGroupBox* grbComprador;
    TRadioButton* rbtTodosComp;
    TRadioButton* rbtListaComp;
    TButtonFlat* sbtComprador;
    QGroupBox* grbDataEntrega;
    QLabel* lblDataIni;
    TSpinEdit* speDataIni;
    TDateEditPlus* depDataIni;
    TEdit* edtDataIni;
    QLabel* lblDataFin;
    TSpinEdit* speDataFin;
    TDateEditPlus* depDataFin;
    TEdit* edtDataFin;
    QGroupBox* grbOrdProduto;
    TRadioButton* rbtCodigo;
    TRadioButton* rbtAlfaNiv;
    TSpinEdit* speNivel;
    QGroupBox* grbProduto;
    QLabel* lblProdIni;
    TMaskEdit* medCdProdutoIni;
    TBtnPesquisa* sbtProdIni;
    TEdit* edtNmProdutoIni;
    QLabel* lblProdfin;
    TMaskEdit* medCdProdutoFin;
    TBtnPesquisa* sbtProdFin;
    TEdit* edtNmProdutoFin;
    // What the lists hold: the count and the first codes, the names in the tooltip.
    QLabel* lblListaRegi;
    QLabel* lblListaComp;

    TDataSource* dtsRegiao__;
    TDataSource* dtsComprador__;
    TDataSource* dtsProduto__;
    TADOIBQuery* qryProduto;
    TADOIBQuery* qryComprador;
    TADOIBQuery* qryRegiao;
    TADOIBQuery* qryCentComp;
    TADOIBStringField* qryCentCompCDFILCENTCMP;
    TADOIBStringField* qryCentCompNMFILIAL_CENTRAL;
    TADOIBStringField* qryRegiaoCDREGIAO;
    TADOIBStringField* qryRegiaoNMREGIAO;
    TADOIBStringField* qryCompradorCDOPERADOR;
    TADOIBStringField* qryCompradorNMOPERADOR;
    TADOIBStringField* qryProdutoCDARVPROD;
    TADOIBStringField* qryProdutoCDPRODUTO;
    TADOIBStringField* qryProdutoNMPRODUTO;

    // Lifecycle.
    void FormCreate(QObject* sender) override;
    void FormActivate(QObject* sender) override;
    void FormClose(QObject* sender, TCloseAction& action) override;

    // Region and buyer lists.
    void rbtTodosRegiClick(QObject* sender);
    void rbtListaRegiClick(QObject* sender);
    void sbtRegiaoClick(QObject* sender);
    void rbtListaRegiKeyDown(QObject* sender, int& key, TShiftState shift);
    void rbtTodosCompClick(QObject* sender);
    void rbtListaCompClick(QObject* sender);
    void sbtCompradorClick(QObject* sender);
    void rbtListaCompKeyDown(QObject* sender, int& key, TShiftState shift);

    // Product range.
    void medCdProdutoIniChange(QObject* sender);
    void medCdProdutoIniExit(QObject* sender);
    void sbtProdIniAfterPesq(QObject* sender);
    void medCdProdutoFinChange(QObject* sender);
    void medCdProdutoFinExit(QObject* sender);
    void sbtProdFinAfterPesq(QObject* sender);

    // Validity period.
    void depDataIniDateChange(QObject* sender);
    void depDataFinDateChange(QObject* sender);
    void depDataIniExit(QObject* sender);
    void depDataFinExit(QObject* sender);
    void speDataIniChange(QObject* sender);
    void speDataFinChange(QObject* sender);

    // Ordering level.
    void speNivelExit(QObject* sender);
    void rbtAlfaNivClick(QObject* sender);
    void rbtCodigoClick(QObject* sender);

    // Report commands.
    void sbtPrintClick(QObject* sender) override;
    void sbtPreviewClick(QObject* sender) override;
    void exportToFile(Report::ExportFormat format, const QString& file) override;
    void sbtSalvarComoClick(QObject* sender) override;
    void sbtReportEditClick(QObject* sender) override;

    // Report query parameters.
    void rpddPadraoBeforeGetQueryParams(TParams& params, bool& handled);

    // The filter state that is not in the controls (read by tests and the headless runner).
    QString listaRegi() const { return stListaRegi; }
    QString listaComp() const { return stListaComp; }
    bool primAtivacao() const { return boPrimAtivacao; }

    // The validation rules; each shows one message, moves the focus and throws when it fails.
    void Vd_CdProdIni(bool obrigatorio);
    void Vd_CdProdFin(bool obrigatorio);
    void ListasTestes(bool obrigatorio);
    void DataIni(bool obrigatorio);
    void DataFin(bool obrigatorio);

protected:
    bool filtersReady() override;

private:
    struct DateLine
    {
        TSpinEdit* week;
        TDateEditPlus* date;
        TEdit* dayName;
    };
    void dateChanged(const DateLine& line);
    void dateLeft(const DateLine& line, bool finalLine);
    void weekChanged(const DateLine& line);
    void refreshCentralBranch();
    // Print, preview and save as: the dates checked, the four field rules in focus order, the lists.
    void checkForReport(bool obrigatorio, bool checkDatesAndLists);

    // The rules' checks: what fails, shown by the rule methods above and only asked by filtersReady.
    // A product code comes back as the product list holds it.
    RuleCheck productCheck(QString& code, TMaskEdit* edit, const TMaskEdit* other, const char* requiredKey,
                           bool obrigatorio) const;
    RuleCheck productOrderCheck(bool obrigatorio) const;
    RuleCheck dataIniCheck(bool obrigatorio) const;
    RuleCheck dataFinCheck(bool obrigatorio) const;

    void createQueries();
    void createLists();
    void bindHandlers();

    QString stListaComp;
    QString stListaRegi;
    // The region and buyer rows of the list filters, in that order (regions are checked first).
    std::vector<ListFilter> m_lists;
    ListFilter& regions() { return m_lists[0]; }
    ListFilter& buyers() { return m_lists[1]; }
    bool boPrimAtivacao = false;
};

// The window last created; null once it is gone, so no caller can reach a freed window.
extern PKG_SUP00300_EXPORT QPointer<TfrmPedColPrecReg> frmPedColPrecReg;
// True while a window exists: the only guard against a second one.
extern PKG_SUP00300_EXPORT bool boStCriado;

// Creates the window unless it exists, shows it and restores it to normal size.
PKG_SUP00300_EXPORT void CriaPedColPrecReg();
