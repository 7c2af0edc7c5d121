#pragma once
#include "FrameworkExport.h"
#include "reports/ReportRequest.h"
#include "reports/ReportWorker.h"

#include <QString>

class TfrmDadosGerRel;
namespace Report {
struct Definition;
enum class ExportFormat;
}

// What the base report window's commands do, kept apart from its layout.
//
// Definitions live in the report directory: "<CODE>.xml" is the standard one, "<CODE>-<name>.xml"
// the copies saved under other titles.
namespace ReportActions {
// The host's report directory.
FRAMEWORK_EXPORT void setDirectory(const QString& directory);
FRAMEWORK_EXPORT QString directory();

// Whether a report run is under way: its progress loop keeps the windows answering, and nothing else may
// read through the host's connection until it ends.
FRAMEWORK_EXPORT bool running();

// What a run's progress says: "Gerando "T": 2.810 de 3.718 itens (75%) · 96 páginas · cerca de 1 s
// restante…"; total 0 (not counted yet): the rows alone; secondsLeft below 0: no time left.
FRAMEWORK_EXPORT QString progressText(const QString& title, qint64 rows, int pages, qint64 total,
                                      qint64 secondsLeft);

// Fills the window's report list with the definitions of its report code, standard first.
FRAMEWORK_EXPORT void fillReportList(TfrmDadosGerRel& window);
// The printer dialog, then the chosen report to the printer (or to the PDF file the dialog names).
FRAMEWORK_EXPORT void print(TfrmDadosGerRel& window);
FRAMEWORK_EXPORT void preview(TfrmDadosGerRel& window);
// The chosen report's rows read straight into the file, without a preview or a layout.
FRAMEWORK_EXPORT void exportToFile(TfrmDadosGerRel& window, Report::ExportFormat format, const QString& file);
// A copy of the chosen definition under a new title, selected in the list afterwards.
FRAMEWORK_EXPORT void saveAs(TfrmDadosGerRel& window);
// Opens the chosen definition in the designer window (a child window named "frmReportDesigner").
FRAMEWORK_EXPORT void edit(TfrmDadosGerRel& window);

// Previews a definition with the window's parameters (the designer's preview).
FRAMEWORK_EXPORT void previewDefinition(TfrmDadosGerRel& window, const Report::Definition& definition);

// For commands built on the run (delivery): the chosen definition's file, the window's request built in
// the GUI thread, and a job run in the worker with the window's progress (false: no rows, told).
FRAMEWORK_EXPORT QString chosenDefinition(const TfrmDadosGerRel& window);
FRAMEWORK_EXPORT Report::Request windowRequest(TfrmDadosGerRel& window, const Report::Definition& d);
FRAMEWORK_EXPORT bool runJob(TfrmDadosGerRel& window, const Report::Request& request, const Report::Worker::Job& job);
} // namespace ReportActions
