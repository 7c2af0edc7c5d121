/*
 * Receives the pages of a laid out report and keeps them either as a PDF file or as a temporary
 * spool for the preview. Both sinks hand out a painter from beginPage and close the page in
 * endPage, and finish ends the run. PdfFileSink paints through PdfDocument or QPdfWriter and
 * commits its file only in finish. PageSpool records a page as a QPicture, appends it with its
 * texts to one file and reads it back by index; a mutex guards the file, the page lists and the
 * finished flag. replay paints the spooled pages into another sink.
 */
#include "ReportOutput.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSet>
#include "reports/PdfDocument.h"

namespace Report {
QPageLayout paperLayout(const Definition& d)
{
    // The layout places the margins itself: devices print from the paper's corner.
    return QPageLayout(QPageSize(d.pageSize), d.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool PdfFileSink::nativeFonts(const Definition& d)
{
    // The fonts the layout makes of the definition (ReportEngine's prepareItem).
    QSet<QString> seen;
    const auto check = [&](const QString& family, bool bold, bool italic) {
        const QString key = family + QChar(0x1f) + QChar(bold ? u'b' : u'-') + QChar(italic ? u'i' : u'-');
        // The first font that can't be embedded ends the whole check, so a key already seen is one
        // that passed.
        if (seen.contains(key))
            return true;
        seen.insert(key);
        QFont font(family);
        font.setBold(bold);
        font.setItalic(italic);
        return PdfDocument::canEmbed(font);
    };
    // The definition's own font is checked even if no item falls back on it.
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

// beginPage applies m_scale once, when the painter starts, so the resolution has to be set before
// the first page to reach the drawing.
void PdfFileSink::setResolution(int resolution)
{
    if (m_document)
        m_document->setResolution(resolution);
    else
        m_writer->setResolution(resolution);
    m_scale = resolution / 720.0;
}

PdfFileSink::~PdfFileSink()
{
    // The painter has to end while the device it paints on still exists.
    if (m_painter.isActive())
        m_painter.end();
    // Not committed: SafeFile drops the temporary file.
}

QPainter& PdfFileSink::beginPage()
{
    // The native document needs its page open before the painter starts or goes on. QPdfWriter
    // opens its first page with the painter's begin, so newPage is called from the second page on.
    if (m_document)
        m_document->beginPage();
    if (!m_painter.isActive()) {
        QPaintDevice* device = m_document ? static_cast<QPaintDevice*>(m_document.get()) : m_writer.get();
        if (!m_painter.begin(device))
            throw EUserError(QStringLiteral("Não foi possível gerar o PDF '%1'.").arg(QDir::toNativeSeparators(m_path)));
        m_painter.scale(m_scale, m_scale);
    } else if (m_writer) {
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

// Works through m_document, so it is for the native writer only. The document draws past the
// painter, so it is given the painter's transform to land at the same place and scale.
void PdfFileSink::deferTotal(const PageTotal& total)
{
    m_document->drawPageTotal(m_painter.combinedTransform(), total.rect, total.font, total.alignment, total.prefix,
                              total.page);
}

void PdfFileSink::drawText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font)
{
    // Only this sink's own painter draws on the document's page; text for another painter goes the
    // usual Qt way.
    if (m_document && &painter == &m_painter)
        m_document->drawText(painter.combinedTransform(), baseline, font, text, painter.pen().color());
    else
        painter.drawText(baseline, text);
}

void PdfFileSink::finish()
{
    // The order matters: the painter ends first, then the document writes its end, then the file
    // is committed. A failure before the commit leaves the target as it was.
    if (m_painter.isActive())
        m_painter.end();
    if (m_document && !m_document->finish())
        writeFailed();
    if (!m_file.commit())
        writeFailed();
}

PageSpool::PageSpool(const QSizeF& pageSize) : m_pageSize(pageSize)
{
    m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/sup-preview-XXXXXX.pages"));
    if (!m_file.open())
        throw EUserError(QStringLiteral("Não foi possível criar o arquivo temporário da visualização: %1.")
                             .arg(m_file.errorString()));
}

QPainter& PageSpool::beginPage()
{
    m_picture = QPicture();
    m_texts.clear();
    m_painter.begin(&m_picture);
    return m_painter;
}

void PageSpool::endPage()
{
    // The picture's data is complete only once its painter has ended, so this comes before its
    // size and bytes are read.
    m_painter.end();
    QByteArray texts;
    {
        QDataStream out(&texts, QIODevice::WriteOnly);
        out << static_cast<quint32>(m_texts.size());
        for (const PageText& t : m_texts)
            out << t.rect << t.text;
    }
    int pages = 0;
    {
        const QMutexLocker lock(&m_mutex);
        const qint64 offset = m_file.size();
        // page and texts move the position of this same file, so each write seeks to the end
        // first.
        m_file.seek(offset);
        const qint64 size = m_picture.size();
        if (m_file.write(m_picture.data(), size) != size || m_file.write(texts) != texts.size())
            throw EUserError(QStringLiteral("Não foi possível gravar o arquivo temporário da visualização: %1.")
                                 .arg(m_file.errorString()));
        // With a picture of 5000 bytes and 300 of texts, the first page is {0, 5000, 300}: its
        // texts start at 5000 and the next page at 5300.
        m_pages.push_back({offset, size, texts.size()});
        // Pushed under the same lock as m_pages, so an index means the same page in both. The
        // clear brings the moved vector back to a known state for the next page.
        m_totals.push_back(std::move(m_pageTotals));
        m_pageTotals.clear();
        pages = static_cast<int>(m_pages.size());
    }
    m_picture = QPicture();
    m_texts.clear();
    // Called with the lock released, so the callback may ask for count or page; the number was
    // taken while the lock was held.
    if (onPage)
        onPage(pages);
}

void PageSpool::deferTotal(const PageTotal& total)
{
    // Held back until endPage stores it beside the page: the text needs the last page's number,
    // which isn't known yet.
    m_pageTotals.push_back(total);
}

void PageSpool::finish()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_finished = true;
    }
    if (onFinished)
        onFinished();
}

int PageSpool::count() const
{
    const QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_pages.size());
}

bool PageSpool::finished() const
{
    const QMutexLocker lock(&m_mutex);
    return m_finished;
}

QPicture PageSpool::page(int index) const
{
    QPicture picture;
    const QMutexLocker lock(&m_mutex);
    // An index out of range gives an empty picture, which draws nothing.
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return picture;
    const Spooled& spooled = m_pages[static_cast<size_t>(index)];
    m_file.seek(spooled.offset);
    const QByteArray data = m_file.read(spooled.pictureSize);
    picture.setData(data.constData(), static_cast<uint>(data.size()));
    return picture;
}

namespace {
// "Página 3 de 12"; "Página 3 de …" while the last page is still to come.
QString totalText(const PageTotal& t, int total)
{
    if (total > 0)
        return pageOfPages(t.prefix, t.page, total);
    return t.prefix + QStringLiteral("%1 de …").arg(t.page);
}
} // namespace

void PageSpool::drawPage(QPainter& painter, int index, int total) const
{
    // page takes and releases the lock itself, so it must be called before the lock below. The
    // totals are copied out so that the drawing runs without it.
    painter.drawPicture(0, 0, page(index));
    std::vector<PageTotal> totals;
    {
        const QMutexLocker lock(&m_mutex);
        if (index >= 0 && index < static_cast<int>(m_totals.size()))
            totals = m_totals[static_cast<size_t>(index)];
    }
    for (const PageTotal& t : totals) {
        const PlacedLine line = placeLine(t.font, t.rect, t.alignment, totalText(t, total));
        painter.setFont(t.font);
        painter.setPen(Qt::black);
        painter.drawText(line.baseline, line.shown);
    }
}

void PageSpool::text(const QRectF& rect, const QString& text)
{
    // Nothing is drawn here: the text and its place are kept for texts to return.
    m_texts.push_back({rect, text});
}

std::vector<PageText> PageSpool::texts(int index) const
{
    std::vector<PageText> texts;
    const QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return texts;
    const Spooled& spooled = m_pages[static_cast<size_t>(index)];
    m_file.seek(spooled.offset + spooled.pictureSize);
    QDataStream in(m_file.read(spooled.textSize));
    quint32 n = 0;
    in >> n;
    // The count comes from the file, so the reservation is capped at 4096; a longer list still
    // grows as it is read, and the loop stops when the stream fails.
    texts.reserve(std::min<quint32>(n, 4096));
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        PageText t;
        in >> t.rect >> t.text;
        texts.push_back(std::move(t));
    }
    // The page totals are drawn apart, once the count is known; find sees them as they are shown.
    if (index < static_cast<int>(m_totals.size()))
        for (const PageTotal& t : m_totals[static_cast<size_t>(index)])
            texts.push_back({t.rect, totalText(t, m_finished ? static_cast<int>(m_pages.size()) : 0)});
    return texts;
}

int PageSpool::resolution()
{
    return QPicture().logicalDpiX();
}

void PageSpool::replay(PageSink& sink, const std::function<void(int page)>& afterPage) const
{
    // Taken once: every page shows the same total, and pages spooled after this point are left
    // out.
    const int total = count();
    for (int i = 0; i < total; ++i) {
        QPainter& painter = sink.beginPage();
        drawPage(painter, i, total);
        for (const PageText& t : texts(i))
            sink.text(t.rect, t.text);
        sink.endPage();
        if (afterPage)
            afterPage(i + 1);
    }
    // An exception from a page or from afterPage skips this call, so a PDF being written is never
    // committed half done.
    sink.finish();
}

} // namespace Report
