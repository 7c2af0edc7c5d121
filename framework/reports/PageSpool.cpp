/*
 * Records pages as QPictures and appends them to a temporary file, keeping in memory just where
 * each one lies and its deferred totals. A page goes through beginPage(), the painting with its
 * text() and deferTotal() calls, and endPage(), which makes it visible to readers; finish() marks
 * the end. The mutex guards what both threads use, while the picture, painter and texts in
 * progress belong to the thread that lays out.
 */
#include "PageSpool.h"

#include <QDataStream>
#include <QDir>

namespace Report {

PageSpool::PageSpool(const QSizeF& pageSize) : m_pageSize(pageSize)
{
    m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/sup-preview-XXXXXX.pages"));
    if (!m_file.open())
        throw EUserError(QStringLiteral("Não foi possível criar o arquivo temporário da visualização: %1.")
                             .arg(m_file.errorString()));
}

QPainter& PageSpool::beginPage()
{
    // A fresh picture and an empty text list, but not m_pageTotals: endPage() clears that one as
    // it files it.
    m_picture = QPicture();
    m_texts.clear();
    m_painter.begin(&m_picture);
    return m_painter;
}

void PageSpool::endPage()
{
    // The painter must end first: the picture's data is complete only then.
    m_painter.end();
    // The texts are serialized before the lock is taken, so readers wait for the file writes
    // alone.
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
        // Readers seek in the same file, so its position can be anywhere: go to the end before
        // each page.
        const qint64 offset = m_file.size();
        m_file.seek(offset);
        const qint64 size = m_picture.size();
        if (m_file.write(m_picture.data(), size) != size || m_file.write(texts) != texts.size())
            throw EUserError(QStringLiteral("Não foi possível gravar o arquivo temporário da visualização: %1.")
                                 .arg(m_file.errorString()));
        // Filed after both writes succeeded, so count() never includes a page that is half
        // written. m_pages and m_totals grow under one lock and keep the same length.
        m_pages.push_back({offset, size, texts.size()});
        m_totals.push_back(std::move(m_pageTotals));
        m_pageTotals.clear();
        pages = static_cast<int>(m_pages.size());
    }
    m_picture = QPicture();
    m_texts.clear();
    // Called with the lock released: the mutex is not recursive, and a callback that asks for
    // count() or page() would hang.
    if (onPage)
        onPage(pages);
}

void PageSpool::deferTotal(const PageTotal& total)
{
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
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return picture;
    const Spooled& spooled = m_pages[static_cast<size_t>(index)];
    m_file.seek(spooled.offset);
    const QByteArray data = m_file.read(spooled.pictureSize);
    // setData() copies the bytes, so the picture outlives the buffer. An index out of range has
    // already returned an empty picture.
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
    painter.drawPicture(0, 0, page(index));
    // The totals are copied under the lock and drawn without it, so slow painting does not hold up
    // the layout. page() above has taken and released the same lock itself.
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
    // The reserve is capped whatever count the file gives; a page with more texts still grows past
    // it.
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
    // The count is taken once, so all pages show the same total even if more are spooled
    // meanwhile. An exception from afterPage leaves before sink.finish().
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
    sink.finish();
}

} // namespace Report
