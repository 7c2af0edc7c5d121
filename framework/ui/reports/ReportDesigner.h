#pragma once
#include "FrameworkExport.h"
#include "reports/ReportDefinition.h"
#include "ui/reports/DesignCanvas.h"

#include <QUndoStack>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class QLabel;
class QMenuBar;
class QSplitter;
class TfrmDadosGerRel;

namespace Report {
class LivePreview;

// The run-time designer of one definition: the page on a canvas (items moved and resized by mouse and
// keys), beside it the first page with the query's real rows, and the properties of what is selected;
// title, page setup, query texts with the parameters they use, groups (each with its header and footer
// band). Every change is a step of the undo stack, named in the menu. Saving checks the definition as
// loading does and names what would break the report; leaving with unsaved changes asks first.
class FRAMEWORK_EXPORT ReportDesigner : public QWidget
{
    Q_OBJECT
public:
    ReportDesigner(TfrmDadosGerRel& window, const Definition& definition, const QString& path);
    ~ReportDesigner() override;

    QString path() const { return m_path; }
    const Definition& definition() const { return m_def; }
    bool modified() const { return m_modified; }
    QUndoStack& undoStack() { return m_undo; }
    DesignCanvas& canvas() { return *gvwPagina; }
    LivePreview& livePreview() { return *pnlPrevia; }
    // What would break the report as it stands: items off the page or their band, fields and group
    // expressions the query does not return (once its columns are known).
    QStringList problems() const;

    // Checks and writes the definition over its file; false (after one message) when it is refused.
    bool save();
    // Previews the definition as it stands, with the window's filters.
    void previewReport();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void loadDefinition();
    void loadQuery();
    void refreshTree();
    void refreshParameters();
    void selectionChanged();
    void itemEdited(QWidget* editor);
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

    // A change to the definition as one step of the undo stack, named for its menu ("mover campo
    // NMFORNEC"). Steps with the same merge key in a row are one (typing in a box).
    enum class Source { Panel, Canvas, History };
    void change(const QString& name, const std::function<void(Definition&)>& edit, const QString& mergeKey = {},
                Source source = Source::Canvas, std::vector<ItemRef> selectAfter = {}, bool keepSelection = true);
    void applyDefinition(const Definition& definition, const std::vector<ItemRef>& selection, int band, Source source);
    friend class DefinitionStep;
    void buildCanvas();
    void showCanvas();
    void canvasSelected();
    void refreshProblems();
    void refreshColumns();
    void moveItems(const std::vector<DesignCanvas::Move>& moves);
    void nudge(double dx, double dy, bool resize);
    void resizeItem(ItemRef ref, double width, double height);
    void resizeBand(int band, double height);
    void addField(int band, const QString& field, double x, double y);
    void copyItems();
    void pasteItems();
    void deleteItems();
    void selectBand();
    enum class Align { Left, Right, Top, Bottom, Width, Height, Size };
    void align(Align how);
    QString bandName(int band) const;
    QStringList bandNames() const;
    void describeSelection();
    QMenuBar* buildMenu();
    bool m_wasInactive = false;
    bool m_syncing = false; // the tree follows the canvas: the canvas keeps its selection
    std::vector<ItemRef> m_selection;
    int m_currentBand = -1;
    QUndoStack m_undo;
    DesignCanvas* gvwPagina;
    LivePreview* pnlPrevia;
    QListWidget* lstCampos;
    QListWidget* lstProblemas;
    QLabel* lblSelecao;
    QComboBox* cbbZoom;
    QSplitter* m_splitter = nullptr;
    QCheckBox* chkGrade;
    QDoubleSpinBox* speGrade;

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
