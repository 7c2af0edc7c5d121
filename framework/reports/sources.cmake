target_sources(framework PRIVATE
  reports/TReportDesignerDialog.h reports/TReportDesignerDialog.cpp
  reports/ReportActions.h reports/ReportActions.cpp
  reports/TfrmDadosGerRel.h reports/TfrmDadosGerRel.cpp reports/TfrmDadosGerRel.ui
 
)
