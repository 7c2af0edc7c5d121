#pragma once
#include "FrameworkExport.h"

#include <QString>

class TfrmDadosGerRel;

// What the base report window's commands do, kept apart from its layout.
namespace ReportActions {
// The host's report directory.
FRAMEWORK_EXPORT void setDirectory(const QString& directory);
FRAMEWORK_EXPORT QString directory();

// Fills the window's report list with the definitions of its report code, standard first.
FRAMEWORK_EXPORT void fillReportList(TfrmDadosGerRel& window);
FRAMEWORK_EXPORT void print(TfrmDadosGerRel& window);
FRAMEWORK_EXPORT void preview(TfrmDadosGerRel& window);
FRAMEWORK_EXPORT void saveAs(TfrmDadosGerRel& window);
FRAMEWORK_EXPORT void edit(TfrmDadosGerRel& window);
} // namespace ReportActions
