#include "ReportOutput.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>

namespace Report {
QPageLayout paperLayout(const Definition& d)
{
    // The layout places the margins itself: devices print from the paper's corner.
    return QPageLayout(QPageSize(d.pageSize), d.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

PdfFileSink::PdfFileSink(const QString& path, const Definition& definition, int resolution)
    : m_path(path), m_file(path), m_scale(resolution / 720.0)
{
    if (!m_file.create())
        throw EUserError(QStringLiteral("Não foi possível gravar o arquivo '%1': %2.")
                             .arg(QDir::toNativeSeparators(path), m_file.reason()));
    m_writer = std::make_unique<QPdfWriter>(&m_file);
    m_writer->setResolution(resolution);
    m_writer->setPageLayout(paperLayout(definition));
    m_writer->setTitle(definition.title);
    m_writer->setCreator(QStringLiteral("Suprimentos"));
}

PdfFileSink::~PdfFileSink()
{
    if (m_painter.isActive())
        m_painter.end();
    // Not committed: SafeFile drops the temporary file.
}

QPainter& PdfFileSink::beginPage()
{
    if (!m_painter.isActive()) {
        if (!m_painter.begin(m_writer.get()))
            throw EUserError(QStringLiteral("Não foi possível gerar o PDF '%1'.").arg(QDir::toNativeSeparators(m_path)));
        m_painter.scale(m_scale, m_scale);
    } else {
        m_writer->newPage();
    }
    return m_painter;
}

void PdfFileSink::finish()
{
    if (m_painter.isActive())
        m_painter.end();
    if (!m_file.commit())
        throw EUserError(QStringLiteral("Não foi possível gravar o arquivo '%1': %2.")
                             .arg(QDir::toNativeSeparators(m_path), m_file.reason()));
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
    m_painter.end();
    QByteArray texts;
    {
        QDataStream out(&texts, QIODevice::WriteOnly);
        out << static_cast<quint32>(m_texts.size());
        for (const PageText& t : m_texts)
            out << t.rect << t.text;
    }
    const qint64 offset = m_file.size();
    m_file.seek(offset);
    const qint64 size = m_picture.size();
    if (m_file.write(m_picture.data(), size) != size || m_file.write(texts) != texts.size())
        throw EUserError(QStringLiteral("Não foi possível gravar o arquivo temporário da visualização: %1.")
                             .arg(m_file.errorString()));
    m_pages.push_back({offset, size, texts.size()});
    m_picture = QPicture();
    m_texts.clear();
    if (onPage)
        onPage(count());
}

void PageSpool::finish()
{
    m_finished = true;
    if (onFinished)
        onFinished();
}

QPicture PageSpool::page(int index) const
{
    QPicture picture;
    if (index < 0 || index >= count())
        return picture;
    const Spooled& spooled = m_pages[static_cast<size_t>(index)];
    m_file.seek(spooled.offset);
    const QByteArray data = m_file.read(spooled.pictureSize);
    picture.setData(data.constData(), static_cast<uint>(data.size()));
    return picture;
}

void PageSpool::text(const QRectF& rect, const QString& text)
{
    m_texts.push_back({rect, text});
}

std::vector<PageText> PageSpool::texts(int index) const
{
    std::vector<PageText> texts;
    if (index < 0 || index >= count())
        return texts;
    const Spooled& spooled = m_pages[static_cast<size_t>(index)];
    m_file.seek(spooled.offset + spooled.pictureSize);
    QDataStream in(m_file.read(spooled.textSize));
    quint32 n = 0;
    in >> n;
    texts.reserve(std::min<quint32>(n, 4096));
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        PageText t;
        in >> t.rect >> t.text;
        texts.push_back(std::move(t));
    }
    return texts;
}

int PageSpool::resolution()
{
    return QPicture().logicalDpiX();
}

void PageSpool::replay(PageSink& sink) const
{
    for (int i = 0; i < count(); ++i) {
        QPainter& painter = sink.beginPage();
        painter.drawPicture(0, 0, page(i));
        for (const PageText& t : texts(i))
            sink.text(t.rect, t.text);
        sink.endPage();
    }
    sink.finish();
}

} // namespace Report
