#pragma once
#include "FrameworkExport.h"
#include "controls/TForm.h"
#include "reports/TReportDesignerDialog.h"
#include "services/TMessages.h"
#include "ui_TfrmDadosGerRel.h"

// The base report window: the command panel with print, preview, save as and edit report, the list
// of the report code's definitions, and the filter group that a derived window fills. Derived
// windows override the handlers; the lifecycle ones call the base first, the commands call it last.
class FRAMEWORK_EXPORT TfrmDadosGerRel : public TForm, public Ui::TfrmDadosGerRel
{
    Q_OBJECT
public:
    explicit TfrmDadosGerRel(QWidget* parent = nullptr);
    ~TfrmDadosGerRel() override;

    TMessages* msgPadrao;
    TReportDesignerDialog* rpddPadrao;

    void FormCreate(QObject* sender) override;
    void FormActivate(QObject* sender) override;
    void FormClose(QObject* sender, TCloseAction& action) override;

    virtual void sbtPrintClick(QObject* sender);
    virtual void sbtPreviewClick(QObject* sender);
    virtual void sbtSalvarComoClick(QObject* sender);
    virtual void sbtReportEditClick(QObject* sender);

    // The report code (lblCodRel) and the title chosen in the report list.
    QString reportCode() const;
    QString chosenTitle() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
