#pragma once
#include "FrameworkExport.h"
#include "core/SafeFile.h"
#include "reports/ReportEngine.h"

#include <QPainter>
#include <memory>

class QPdfWriter;

namespace Report {

class PdfDocument;

// Pages to a PDF file that appears whole or not at all: written beside the target under a temporary
// name and renamed over it by finish(); a sink destroyed before finish() leaves nothing behind.
// The file is written by PdfDocument in one pass ("Página N de M" filled in after the last page);
// a definition with a font it cannot embed goes through QPdfWriter, the page totals then drawn by a
// spool's replay.
class FRAMEWORK_EXPORT PdfFileSink final : public PageSink
{
public:
    enum class Writer { Native, QtPdfWriter };
    // resolution: device pixels per inch; pages replayed from a PageSpool need its resolution().
    PdfFileSink(const QString& path, const Definition& definition, int resolution = 720,
                Writer writer = Writer::Native);
    ~PdfFileSink() override;
    // Before the first page: the resolution of the pages it will be given.
    void setResolution(int resolution) override;
    QPainter& beginPage() override;
    void endPage() override;
    void finish() override;
    bool defersTotal() const override { return m_document != nullptr; }
    void deferTotal(const PageTotal& total) override;
    bool wantsTextBoxes() const override { return false; }
    bool laysOutInAnyThread() const override { return m_document != nullptr; }
    void drawText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font) override;
    // Whether the file is written by PdfDocument (else by QPdfWriter).
    bool native() const { return m_document != nullptr; }
    // Whether PdfDocument can write the definition's fonts.
    static bool nativeFonts(const Definition& definition);
    // One of many files synced together once all are written (see SafeFile::deferSync).
    void deferSync() { m_file.deferSync(); }

private:
    [[noreturn]] void writeFailed() const;

    QString m_path;
    SafeFile m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<PdfDocument> m_document;
    QPainter m_painter;
    double m_scale = 1;
};

} // namespace Report
