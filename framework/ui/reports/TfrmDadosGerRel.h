#pragma once
#include "FrameworkExport.h"
#include "ui/controls/TForm.h"
#include "reports/ReportStore.h"
#include "reports/TReportDesignerDialog.h"
#include "core/TMessages.h"
#include "ui/reports/VariantMenu.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

// The base report window: the command panel with print, preview, save as and edit report, the list
// of the report code's definitions, and the filter group that a derived window fills. Derived
// windows override the handlers; the lifecycle ones call the base first, the commands call it last.
class FRAMEWORK_EXPORT TfrmDadosGerRel : public TForm
{
    Q_OBJECT
public:
    explicit TfrmDadosGerRel(QWidget* parent = nullptr);
    ~TfrmDadosGerRel() override;

    // The controls of the layout (TfrmDadosGerRel.ui); the generated class stays inside the framework.
    QFrame* panMenu;
    QToolButton* sbtPrint;
    QToolButton* sbtPreview;
    QToolButton* sbtSalvarComo;
    QToolButton* sbtReportEdit;
    QLabel* lblCodRel;
    QGroupBox* grbDadosRel;
    QFrame* panRelat;
    QLabel* lblRelat;
    QComboBox* cbbReportNames;
    QFrame* bvlSeparator;
    QLabel* lblCodTela;
    // "Variantes" (Alt+V, Ctrl+Shift+V): hidden until the derived window offers its filter state.
    QToolButton* sbtVariantes;
    // "Enviar aos fornecedores" (Ctrl+Shift+E).
    QToolButton* sbtEnviar;
    VariantMenu* variants = nullptr;
    void enableVariants(VariantMenu::StateOf state, VariantMenu::Apply apply);

    TMessages* msgPadrao;
    TReportDesignerDialog* rpddPadrao;

    void FormCreate(QObject* sender) override;
    void FormActivate(QObject* sender) override;
    void FormClose(QObject* sender, TCloseAction& action) override;

    virtual void sbtPrintClick(QObject* sender);
    virtual void sbtPreviewClick(QObject* sender);
    virtual void sbtSalvarComoClick(QObject* sender);
    virtual void sbtReportEditClick(QObject* sender);
    virtual void sbtEnviarClick(QObject* sender);

    // The report code (lblCodRel) and the title chosen in the report list.
    QString reportCode() const;
    QString chosenTitle() const;
    // The folder of the window's definitions: the host's, unless one was set for this window.
    Report::Store reportStore() const;
    void setReportFolder(const QString& folder) { m_reportFolder = folder; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_reportFolder;
    bool m_focusPlaced = false; // the first activation put the focus on the first filter
};
