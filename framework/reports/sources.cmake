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
  reports/MailSettings.h reports/MailSettings.cpp
  reports/MailAddress.h reports/MailAddress.cpp
  reports/MailSender.h reports/MailSender.cpp
  reports/DeliveryLog.h reports/DeliveryLog.cpp
  reports/MailBatch.h reports/MailBatch.cpp
)
