target_sources(framework PRIVATE
  reports/TReportDesignerDialog.h reports/TReportDesignerDialog.cpp
  reports/ReportActions.h reports/ReportActions.cpp
  reports/TfrmDadosGerRel.h reports/TfrmDadosGerRel.cpp reports/TfrmDadosGerRel.ui
  reports/ReportDefinition.h reports/ReportDefinition.cpp
  reports/ReportEngine.h reports/ReportEngine.cpp
  reports/ReportOutput.h reports/ReportOutput.cpp
  reports/ReportPreview.h reports/ReportPreview.cpp
  reports/ReportDesigner.h reports/ReportDesigner.cpp
)
