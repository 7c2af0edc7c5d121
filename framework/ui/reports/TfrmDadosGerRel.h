#pragma once
#include "FrameworkExport.h"
#include "ui/controls/TForm.h"
#include "reports/ReportStore.h"
#include "reports/TReportDesignerDialog.h"
#include "core/TMessages.h"
#include "ui/reports/FilterFields.h"
#include "ui/reports/RulePresenter.h"
#include "ui/reports/VariantMenu.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <memory>

class QTimer;
namespace Report {
class BackgroundCount;
struct Definition;
} // namespace Report

// The base report window: the command panel with print, preview, save as and edit report, the list
// of the report code's definitions, and the filter group that a derived window fills. Derived
// windows override the handlers; the lifecycle ones call the base first, the commands call it last.
namespace Report {
enum class ExportFormat;
}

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
    // "Variantes" (Alt+V, Ctrl+Shift+V): hidden until the derived window declares its filters.
    QToolButton* sbtVariantes;
    // "Enviar aos fornecedores" (Ctrl+Shift+E).
    QToolButton* sbtEnviar;
    VariantMenu* variants = nullptr;

    TMessages* msgPadrao;
    TReportDesignerDialog* rpddPadrao;
    // Shows what the derived window's rules find wrong.
    const RulePresenter rulePresenter;

    // The filters the derived window declares: the variants save and load them, the count follows them.
    void declareFilters(const FilterFields& fields);
    QJsonObject variantState(const FilterVariants::Validity& rule) const;
    QStringList applyVariantState(const QJsonObject& state);

    // What the report chosen in the list prints with these filters, counted in the background as they
    // or the choice change ("1.234 itens de 56 fornecedores · cerca de 78 páginas"), in a free corner of
    // the filter group. Each term counts an expression over the report's rows, named in the report's words.
    struct CountTerm
    {
        QString expression;
        const char* one;
        const char* many;
    };
    void enableCount(const QRect& corner, const QList<CountTerm>& terms);
    QLabel* lblContagem = nullptr;
    // A count waits for the filters to settle or runs: its line is not final yet.
    bool countPending() const;

    void FormCreate(QObject* sender) override;
    void FormActivate(QObject* sender) override;
    void FormClose(QObject* sender, TCloseAction& action) override;

    virtual void sbtPrintClick(QObject* sender);
    virtual void sbtPreviewClick(QObject* sender);
    virtual void sbtSalvarComoClick(QObject* sender);
    virtual void sbtReportEditClick(QObject* sender);
    // The chosen report's rows straight into a spreadsheet file, nothing laid out (a scheduled
    // export); the window's checks as for a preview.
    virtual void exportToFile(Report::ExportFormat format, const QString& file);
    virtual void sbtEnviarClick(QObject* sender);

    // The report code (lblCodRel) and the title chosen in the report list.
    QString reportCode() const;
    QString chosenTitle() const;
    // The folder of the window's definitions: the host's.
    Report::Store reportStore() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

    // Whether the report could run with these filters: the derived window's rules, checked without a
    // message, a move of the focus or a field filled in.
    virtual bool filtersReady() { return true; }
    // The first activation's defaults are in place: the user's default variant loads over them and
    // the count begins.
    void filtersInPlace();
    // Something the count reads changed: counted again once the changes settle.
    void filtersChanged();

private:
    void startCount();
    void showCount(const QList<qint64>& values, qint64 pages);
    void showCountFailure(const QString& sentence, const QString& detail);
    void setCountLine(const QString& text, const QString& tip = QString());

    FilterFields m_filters;
    QList<CountTerm> m_countTerms;
    QTimer* m_countDelay = nullptr;
    Report::BackgroundCount* m_count = nullptr;
    std::shared_ptr<Report::Definition> m_countDefinition; // what the running count counts
    bool m_counting = false;                               // from the end of the first activation on
    bool m_focusPlaced = false; // the first activation put the focus on the first filter
};
