#pragma once
#include "FrameworkExport.h"

#include <QColor>
#include <QFont>
#include <QPaintDevice>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <memory>

class QIODevice;

namespace Report {

// A PDF 1.4 file written in one pass: each page goes to the device as it ends (compressed and written
// by a thread of the document's own), fonts (TrueType or OpenType, subset, embedded as CID fonts) and
// the texts that wait for the page count after the last one. Paint on it with a QPainter between
// beginPage() and endPage(); drawText() places a line of text without Qt's text layout. Failures to
// write are kept: endPage() tells those known by then, finish() every one.
class FRAMEWORK_EXPORT PdfDocument final : public QPaintDevice
{
public:
    // pageSize: points; resolution: device pixels per inch (what a painter's coordinates are in).
    PdfDocument(QIODevice& out, const QSizeF& pageSize, int resolution);
    ~PdfDocument() override;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Whether the font's glyphs can be embedded here (TrueType or CFF outlines, the style asked for).
    static bool canEmbed(const QFont& font);

    void setResolution(int resolution); // before the first page
    void setTitle(const QString& title);
    void setCreator(const QString& creator);

    void beginPage();
    bool endPage();
    // One line of text from its baseline's left end, in painter coordinates mapped by matrix.
    void drawText(const QTransform& matrix, const QPointF& baseline, const QFont& font, const QString& text,
                  const QColor& color = Qt::black);
    // "<prefix>N de M" on this page, in the box (painter coordinates mapped by matrix): elided to it,
    // aligned as alignment says, centred vertically; drawn once M is known, after the last page.
    void drawPageTotal(const QTransform& matrix, const QRectF& box, const QFont& font, int alignment,
                       const QString& prefix, int page);
    // Writes what waited, the fonts and the cross-reference table.
    bool finish();
    int pageCount() const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class PdfEngine;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Report
