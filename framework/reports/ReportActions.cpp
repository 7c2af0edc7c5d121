/*
 * Holds one report directory for the whole process, empty until setDirectory() is called;
 * directory() returns a copy, unaffected by later changes.
 */
#include "ReportActions.h"
#include "TfrmDadosGerRel.h"

namespace {
QString g_directory;
}

namespace ReportActions {
void setDirectory(const QString& directory)
{
    g_directory = directory;
}
QString directory()
{
    return g_directory;
}
// TODO(reports)
void fillReportList(TfrmDadosGerRel&) {}
void print(TfrmDadosGerRel&) {}
void preview(TfrmDadosGerRel&) {}
void saveAs(TfrmDadosGerRel&) {}
void edit(TfrmDadosGerRel&) {}
} // namespace ReportActions
