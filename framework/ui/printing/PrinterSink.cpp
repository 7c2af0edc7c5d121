/*
 * Draws report pages on a printer as one job: the first beginPage opens it, later ones add pages,
 * and finish closes it. A sink destroyed before finish drops the job.
 */
#include "PrinterSink.h"

#include <QPrinter>

namespace Report {

void setUpPrinter(QPrinter& printer, const Definition& definition)
{
    printer.setFullPage(true);
    printer.setPageLayout(paperLayout(definition));
    printer.setDocName(definition.title);
}

PrinterSink::PrinterSink(QPrinter& printer, const Definition& definition) : m_printer(printer)
{
    setUpPrinter(printer, definition);
}

PrinterSink::~PrinterSink()
{
    if (m_painter.isActive()) {
        // Reached with an open painter when finish was not called, as when an error cut the report
        // short; the abort must come before end, which would complete the job.
        if (!m_finished)
            m_printer.abort();
        m_painter.end();
    }
}

QPainter& PrinterSink::beginPage()
{
    // Beginning the painter already provides the first page, so newPage is called only from the
    // second on.
    if (!m_painter.isActive()) {
        if (!m_painter.begin(&m_printer))
            throw EUserError(
                QStringLiteral("Não foi possível iniciar a impressão em '%1'.").arg(m_printer.printerName()));
        // Pages are drawn in units of 1/720 inch. At 600 dots per inch the scale is 0.8333, so 720
        // units cover 600 dots, one inch.
        const double scale = m_printer.resolution() / 720.0;
        m_painter.scale(scale, scale);
    } else if (!m_printer.newPage()) {
        throw EUserError(
            QStringLiteral("A impressora '%1' recusou uma nova página.").arg(m_printer.printerName()));
    }
    return m_painter;
}

void PrinterSink::finish()
{
    m_finished = true;
    if (m_painter.isActive())
        m_painter.end();
}

} // namespace Report
