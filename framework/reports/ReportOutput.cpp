#include "ReportOutput.h"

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
    m_painter.begin(&m_picture);
    return m_painter;
}

void PageSpool::endPage()
{
    m_painter.end();
    const qint64 offset = m_file.size();
    m_file.seek(offset);
    const qint64 size = m_picture.size();
    if (m_file.write(m_picture.data(), size) != size)
        throw EUserError(QStringLiteral("Não foi possível gravar o arquivo temporário da visualização: %1.")
                             .arg(m_file.errorString()));
    m_pages.emplace_back(offset, size);
    m_picture = QPicture();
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
    const auto [offset, size] = m_pages[static_cast<size_t>(index)];
    m_file.seek(offset);
    const QByteArray data = m_file.read(size);
    picture.setData(data.constData(), static_cast<uint>(data.size()));
    return picture;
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
        sink.endPage();
    }
    sink.finish();
}

} // namespace Report
