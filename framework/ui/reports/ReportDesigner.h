#pragma once
#include "FrameworkExport.h"
#include "reports/ReportDefinition.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class TfrmDadosGerRel;

namespace Report {

// The run-time designer of one definition: title, page setup, query texts with the parameters they
// use, groups (each with its header and footer band), bands and their items. Saving checks the
// definition as loading does; leaving with unsaved changes asks first.
class FRAMEWORK_EXPORT ReportDesigner : public QWidget
{
    Q_OBJECT
public:
    ReportDesigner(TfrmDadosGerRel& window, const Definition& definition, const QString& path);

    QString path() const { return m_path; }
    const Definition& definition() const { return m_def; }
    bool modified() const { return m_modified; }

    // Checks and writes the definition over its file; false (after one message) when it is refused.
    bool save();
    // Previews the definition as it stands, with the window's filters.
    void previewReport();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void loadDefinition();
    void loadQuery();
    void refreshTree();
    void refreshParameters();
    void selectionChanged();
    void itemEdited();
    void bandEdited();
    void addItem();
    void removeItem();
    void addBand();
    void refreshGroups();
    void groupSelected();
    void groupEdited();
    void addGroup();
    void removeGroup();
    Group* currentGroup();
    void setModified();
    Band* currentBand();
    Item* currentItem();
    // The definition as it would be loaded back, or one message and nothing.
    bool validated();

    TfrmDadosGerRel& m_window;
    Definition m_def;
    QString m_path;
    bool m_modified = false;
    bool m_loading = false;
    int m_queryIndex = -1;

    QLineEdit* edtTitulo;
    QComboBox *cbbPapel, *cbbOrientacao, *cbbBanco, *cbbTexto, *cbbTipoFaixa, *cbbTipoItem, *cbbAlinhamento;
    QDoubleSpinBox *speMargemEsquerda, *speMargemSuperior, *speMargemDireita, *speMargemInferior;
    QPlainTextEdit* memSQL;
    QListWidget* lstParametros;
    QTreeWidget* trvFaixas;
    QDoubleSpinBox *speAlturaFaixa, *speX, *speY, *speLargura, *speAltura, *speFonte;
    QLineEdit *edtTexto, *edtNome, *edtFormato;
    QCheckBox *chkNegrito, *chkItalico, *chkQuebrarLinhas, *chkManterAnterior;
    QListWidget* lstGrupos;
    QLineEdit* edtExpressaoGrupo;
    QCheckBox* chkRepetirCabecalho;
    QCheckBox* chkGrupoEnvio;
    QLineEdit *edtCampoCodigo, *edtCampoNome, *edtCampoEmail, *edtCampoPeriodo;
};
} // namespace Report
