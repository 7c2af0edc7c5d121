#pragma once
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "ui/reports/TfrmDadosGerRel.h"
#include "ui/controls/TButtonFlat.h"
#include "ui/controls/TDateEditPlus.h"
#include "ui/controls/TEdit.h"
#include "ui/controls/TRadioButton.h"
#include "ui/controls/TSpinEdit.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <memory>

class QTimer;
namespace Report {
class BackgroundCount;
struct Definition;
}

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
    // What the report chosen in the list prints with these filters, counted in the background as they or
    // the choice change ("1.234 itens de 56 fornecedores · cerca de 78 páginas"), in the free corner right
    // of the buyer group.
    QLabel* lblContagem;
    // A count waits for the filters to settle or runs: its line is not final yet.
    bool countPending() const;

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
    void sbtSalvarComoClick(QObject* sender) override;
    void sbtReportEditClick(QObject* sender) override;

    // Report query parameters.
    void rpddPadraoBeforeGetQueryParams(TParams& params, bool& handled);

    // The filter state that is not in the controls (read by tests and the headless runner).
    QString listaRegi() const { return stListaRegi; }
    QString listaComp() const { return stListaComp; }
    bool primAtivacao() const { return boPrimAtivacao; }

    // The filters as a variant's state, and back; loading returns what no longer exists.
    QJsonObject variantState(const FilterVariants::Validity& rule) const;
    QStringList applyVariantState(const QJsonObject& state);

    // The validation rules; each shows one message, moves the focus and throws when it fails.
    void Vd_CdProdIni(bool obrigatorio);
    void Vd_CdProdFin(bool obrigatorio);
    void ListasTestes(bool obrigatorio);
    void DataIni(bool obrigatorio);
    void DataFin(bool obrigatorio);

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
    void pick(TADOIBQuery* query, TDataSource* source, const QString& keyField, const QString& titleKey,
              const QString& emptyKey, QString& list);
    // Runs a rule's checks; on failure puts the focus on the control and lets the error go on.
    void withFocusOnFailure(TWinControl* control, const std::function<void()>& checks);
    // Print, preview and save as: the dates checked, the four field rules in focus order, the lists.
    void checkForReport(bool obrigatorio, bool checkDatesAndLists);

    void showPicked(QLabel* label, const QString& list, const QMap<QString, QString>& names);
    QMap<QString, QString> namesOf(TADOIBQuery* query, const QString& keyField, const QString& nameField);
    void createQueries();
    void bindHandlers();

    // The count of what the filters select.
    void filtersChanged();
    void startCount();
    bool filtersReady();
    void showCount(const QList<qint64>& values, qint64 pages);
    void showCountFailure(const QString& sentence, const QString& detail);
    void setCountLine(const QString& text, const QString& tip = QString());

    QTimer* m_countDelay = nullptr;
    Report::BackgroundCount* m_count = nullptr;
    std::shared_ptr<Report::Definition> m_countDefinition; // what the running count counts
    bool m_counting = false; // from the end of the first activation on
    bool m_quiet = false;    // the rules run for the count: no focus moves

    QString stListaComp;
    QString stListaRegi;
    QMap<QString, QString> m_namesRegi;
    QMap<QString, QString> m_namesComp;
    bool boPrimAtivacao = false;
};

// The window last created; null once it is gone, so no caller can reach a freed window.
extern PKG_SUP00300_EXPORT QPointer<TfrmPedColPrecReg> frmPedColPrecReg;
// True while a window exists: the only guard against a second one.
extern PKG_SUP00300_EXPORT bool boStCriado;

// Creates the window unless it exists, shows it and restores it to normal size.
PKG_SUP00300_EXPORT void CriaPedColPrecReg();
