target_sources(framework_reports PRIVATE
  reports/TReportDesignerDialog.h reports/TReportDesignerDialog.cpp
  reports/ReportDefinition.h reports/ReportDefinition.cpp
  reports/ReportEngine.h reports/ReportEngine.cpp reports/ReportQuery.h reports/ReportQuery.cpp
  reports/Layout.h reports/Layout.cpp reports/Handoff.h reports/Handoff.cpp reports/TextCache.h
  reports/ReportCount.h reports/ReportCount.cpp reports/CountThreads.h reports/CountThreads.cpp
  reports/BackgroundCount.h reports/BackgroundCount.cpp
  reports/PdfFileSink.h reports/PdfFileSink.cpp reports/PageSpool.h reports/PageSpool.cpp
  reports/PdfDocument.h reports/PdfDocument.cpp
  reports/ReportExport.h reports/ReportExport.cpp
  reports/ReportStore.h reports/ReportStore.cpp
  reports/ReportRequest.h reports/ReportRequest.cpp
  reports/WorkerConnection.h reports/WorkerConnection.cpp reports/ReportWorker.h reports/ReportWorker.cpp
  reports/MailSettings.h reports/MailSettings.cpp
  reports/MailAddress.h reports/MailAddress.cpp
  reports/MailSender.h reports/MailSender.cpp
  reports/DeliveryLog.h reports/DeliveryLog.cpp
  reports/MailBatch.h reports/MailBatch.cpp
  reports/Burst.h reports/Burst.cpp
)
