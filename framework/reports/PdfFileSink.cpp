/*
 * Writes report pages to a file through one of two back ends picked in the constructor: from then
 * on exactly one of m_document and m_writer is set, and the other methods branch on which. A
 * single QPainter, begun on the first page, serves all pages until finish(). Failed writes surface
 * as EUserError, thrown from the constructor, endPage() or finish().
 */
#include "PdfFileSink.h"
#include "reports/PdfDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSet>

namespace Report {

bool PdfFileSink::nativeFonts(const Definition& d)
{
    // The fonts the layout makes of the definition (ReportEngine's prepareItem).
    QSet<QString> seen;
    const auto check = [&](const QString& family, bool bold, bool italic) {
        const QString key = family + QChar(0x1f) + QChar(bold ? u'b' : u'-') + QChar(italic ? u'i' : u'-');
        // A repeated key can answer true unchecked: the first font refused ends the whole scan, so
        // one already seen has passed.
        if (seen.contains(key))
            return true;
        seen.insert(key);
        QFont font(family);
        font.setBold(bold);
        font.setItalic(italic);
        return PdfDocument::canEmbed(font);
    };
    if (!check(d.fontFamily, false, false))
        return false;
    for (const Band& b : d.bands)
        for (const Item& i : b.items)
            if (i.type != ItemType::Line && i.type != ItemType::Box &&
                !check(i.fontFamily.isEmpty() ? d.fontFamily : i.fontFamily, i.bold, i.italic))
                return false;
    return true;
}

PdfFileSink::PdfFileSink(const QString& path, const Definition& definition, int resolution, Writer writer)
    : m_path(path), m_file(path), m_scale(resolution / 720.0)
{
    if (!m_file.create())
        writeFailed();
    const QPageLayout layout = paperLayout(definition);
    if (writer == Writer::Native && nativeFonts(definition)) {
        m_document = std::make_unique<PdfDocument>(m_file, layout.fullRect(QPageLayout::Point).size(), resolution);
        m_document->setTitle(definition.title);
        m_document->setCreator(QStringLiteral("Suprimentos"));
        return;
    }
    m_writer = std::make_unique<QPdfWriter>(&m_file);
    m_writer->setResolution(resolution);
    m_writer->setPageLayout(layout);
    m_writer->setTitle(definition.title);
    m_writer->setCreator(QStringLiteral("Suprimentos"));
}

void PdfFileSink::writeFailed() const
{
    throw EUserError(QStringLiteral("Não foi possível gravar o arquivo '%1': %2.")
                         .arg(QDir::toNativeSeparators(m_path), m_file.reason()));
}

void PdfFileSink::setResolution(int resolution)
{
    if (m_document)
        m_document->setResolution(resolution);
    else
        m_writer->setResolution(resolution);
    // Callers paint in 1/720 inch: at 1440 pixels per inch the scale is 2. beginPage() applies it
    // only when the painter starts, so a later change would not reach the pages.
    m_scale = resolution / 720.0;
}

PdfFileSink::~PdfFileSink()
{
    if (m_painter.isActive())
        m_painter.end();
    // Not committed: SafeFile drops the temporary file.
}

QPainter& PdfFileSink::beginPage()
{
    if (m_document)
        m_document->beginPage();
    if (!m_painter.isActive()) {
        QPaintDevice* device = m_document ? static_cast<QPaintDevice*>(m_document.get()) : m_writer.get();
        if (!m_painter.begin(device))
            throw EUserError(QStringLiteral("Não foi possível gerar o PDF '%1'.").arg(QDir::toNativeSeparators(m_path)));
        m_painter.scale(m_scale, m_scale);
    } else if (m_writer) {
        // QPdfWriter opens its first page when the painter begins, so only later pages ask for
        // one; otherwise the file would start with a blank page.
        m_writer->newPage();
    }
    return m_painter;
}

void PdfFileSink::endPage()
{
    // A full disk is told at the page it happened on, not after the last.
    if (m_document && !m_document->endPage())
        writeFailed();
}

void PdfFileSink::deferTotal(const PageTotal& total)
{
    // Needs m_document, so call it only when defersTotal() is true. The combined transform carries
    // m_scale, taking the box to device pixels.
    m_document->drawPageTotal(m_painter.combinedTransform(), total.rect, total.font, total.alignment, total.prefix,
                              total.page);
}

void PdfFileSink::drawText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font)
{
    // A painter other than the sink's own draws elsewhere, so its text must not land in the
    // document.
    if (m_document && &painter == &m_painter)
        m_document->drawText(painter.combinedTransform(), baseline, font, text, painter.pen().color());
    else
        painter.drawText(baseline, text);
}

void PdfFileSink::finish()
{
    // The painter must let go of the device before the file is completed; commit() comes last, so
    // a failed finish throws before the target is replaced.
    if (m_painter.isActive())
        m_painter.end();
    if (m_document && !m_document->finish())
        writeFailed();
    if (!m_file.commit())
        writeFailed();
}

} // namespace Report
