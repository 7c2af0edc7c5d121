target_sources(framework_reports PRIVATE
  reports/TReportDesignerDialog.h reports/TReportDesignerDialog.cpp
  reports/ReportDefinition.h reports/ReportDefinition.cpp
  reports/ReportEngine.h reports/ReportEngine.cpp reports/ReportCount.h
  reports/BackgroundCount.h reports/BackgroundCount.cpp
  reports/ReportOutput.h reports/ReportOutput.cpp
  reports/PdfDocument.h reports/PdfDocument.cpp
  reports/ReportExport.h reports/ReportExport.cpp
  reports/ReportStore.h reports/ReportStore.cpp
  reports/ReportRun.h reports/ReportRun.cpp
)
