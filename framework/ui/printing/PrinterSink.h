#pragma once
#include "FrameworkExport.h"
#include "reports/ReportEngine.h"

#include <QPainter>

class QPrinter;

namespace Report {

// Pages to a printer (the system's print service).
class FRAMEWORK_EXPORT PrinterSink final : public PageSink
{
public:
    PrinterSink(QPrinter& printer, const Definition& definition);
    ~PrinterSink() override;
    QPainter& beginPage() override;
    void endPage() override {}
    void finish() override;

private:
    QPrinter& m_printer;
    QPainter m_painter;
    bool m_finished = false;
};

// Sets a printer to the definition's paper, printing from the paper's corner.
FRAMEWORK_EXPORT void setUpPrinter(QPrinter& printer, const Definition& definition);
} // namespace Report
