#include "ReportPreview.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/printing/PrinterSink.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Report {
namespace {

// Paints one spooled page at the preview's zoom.
class PageView final : public QWidget
{
public:
    explicit PageView(ReportPreview* preview) : QWidget(preview), m_preview(preview) {}
    double scale() const
    {
        // Layout units to screen pixels: 100% shows the paper at its real size.
        const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
        return m_preview->zoom() * dpi / 720.0;
    }
    void refit()
    {
        const QSizeF page = m_preview->spool().pageSize() * scale();
        setFixedSize(page.toSize() + QSize(20, 20));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().dark());
        const QSizeF page = m_preview->spool().pageSize() * scale();
        const QRectF paper(10, 10, page.width(), page.height());
        p.fillRect(paper, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(paper);
        if (m_preview->pageCount() == 0)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(paper.topLeft());
        p.scale(scale(), scale());
        // "Página 1 de …" until the last page is laid out, then the total.
        const PageSpool& spool = m_preview->spool();
        spool.drawPage(p, m_preview->currentPage(), spool.finished() ? spool.count() : 0);
    }

private:
    ReportPreview* m_preview;
};

QToolButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

ReportPreview::ReportPreview(const Definition& definition, QWidget* parent)
    : QWidget(parent, Qt::Window), m_definition(definition),
      m_spool(std::make_unique<PageSpool>(pageSizeInUnits(definition)))
{
    setObjectName(QStringLiteral("frmVisualizacao"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Visualização: %1").arg(definition.title));

    auto* bar = new QHBoxLayout;
    m_first = button(this, "sbtPrimeira", QStringLiteral("|<"), QStringLiteral("Primeira página (Home)"));
    m_previous = button(this, "sbtAnterior", QStringLiteral("<"), QStringLiteral("Página anterior (Page Up)"));
    m_next = button(this, "sbtProxima", QStringLiteral(">"), QStringLiteral("Próxima página (Page Down)"));
    m_last = button(this, "sbtUltima", QStringLiteral(">|"), QStringLiteral("Última página (End)"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPagina"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cbbZoom"));
    m_zoomBox->setFocusPolicy(Qt::NoFocus);
    for (int percent : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    m_zoomBox->setCurrentIndex(2);
    m_print = button(this, "sbtImprimir", QStringLiteral("Imprimir..."), QStringLiteral("Imprimir (Ctrl+P)"));
    m_pdf = button(this, "sbtExportarPdf", QStringLiteral("PDF..."), QStringLiteral("Exportar para PDF"));
    m_export = button(this, "sbtExportar", QStringLiteral("&Exportar..."),
                      QStringLiteral("Exportar os dados para planilha, XLSX ou CSV (Ctrl+E)"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_first, m_previous, m_pageLabel, m_next, m_last, m_zoomBox})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(m_print);
    bar->addWidget(m_pdf);
    bar->addWidget(m_export);

    auto* view = new PageView(this);
    m_pageView = view;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPagina"));
    m_scroll->setWidget(view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll);

    const auto guarded = [](auto f) { return [f] { Dispatch::guard(f); }; };
    connect(m_first, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setZoom(m_zoomBox->itemData(index).toDouble()); });
    connect(m_print, &QToolButton::clicked, this, guarded([this] { printPages(); }));
    connect(m_pdf, &QToolButton::clicked, this, guarded([this] { exportPdf(); }));
    connect(m_export, &QToolButton::clicked, this, guarded([this] { exportData(); }));

    // The pages may be laid out in another thread: what they change here runs in this one.
    m_spool->onPage = [this](int count) {
        QMetaObject::invokeMethod(
            this,
            [this, count] {
                if (count == 1) {
                    showPage(0);
                    if (onFirstPage)
                        onFirstPage();
                }
                updateControls();
            },
            Qt::QueuedConnection);
    };
    m_spool->onFinished = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                updateControls();
                m_pageView->update(); // the total appears in the page
            },
            Qt::QueuedConnection);
    };
    view->refit();
    resize(900, 700);
    updateControls();
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::pageCount() const
{
    return m_spool->count();
}

void ReportPreview::showPage(int index)
{
    m_page = std::clamp(index, 0, std::max(0, pageCount() - 1));
    m_pageView->update();
    updateControls();
}

void ReportPreview::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    static_cast<PageView*>(m_pageView)->refit();
}

void ReportPreview::setRunning(bool running)
{
    m_running = running;
    updateControls();
}

void ReportPreview::updateControls()
{
    const int n = pageCount();
    const bool complete = m_spool->finished();
    m_pageLabel->setText(n == 0 ? QStringLiteral("Gerando...")
                                : QStringLiteral("Página %1 de %2%3").arg(m_page + 1).arg(n).arg(complete ? QString() : QStringLiteral("+")));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < n);
    m_last->setEnabled(m_page + 1 < n);
    m_print->setEnabled(complete && !m_running);
    m_pdf->setEnabled(complete && !m_running);
    m_export->setEnabled(complete && !m_running && m_exporter);
}

void ReportPreview::printPages()
{
    if (!m_spool->finished())
        return;
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, m_definition);
    if (!Dialogs::service().choosePrinter(printer))
        return;
    printer.setResolution(PageSpool::resolution());
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        PdfFileSink sink(printer.outputFileName(), m_definition, PageSpool::resolution());
        m_spool->replay(sink);
    } else {
        PrinterSink sink(printer, m_definition);
        m_spool->replay(sink);
    }
}

void ReportPreview::exportPdf()
{
    if (!m_spool->finished())
        return;
    QString file = Dialogs::service().saveFileName(QStringLiteral("Exportar para PDF"), QStringLiteral("PDF (*.pdf)"),
                                                   m_definition.title + QStringLiteral(".pdf"));
    if (file.isEmpty())
        return;
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    PdfFileSink sink(file, m_definition, PageSpool::resolution());
    m_spool->replay(sink);
}

void ReportPreview::setExporter(Exporter exporter)
{
    m_exporter = std::move(exporter);
    updateControls();
}

void ReportPreview::exportData(std::optional<ExportFormat> format)
{
    if (!m_spool->finished() || m_running || !m_exporter)
        return;
    QString file = Dialogs::service().saveFileName(
        QStringLiteral("Exportar dados"),
        QStringLiteral("Planilha XLSX (*.xlsx);;CSV para planilhas (*.csv)"),
        m_definition.title + exportSuffix(format.value_or(ExportFormat::Xlsx)));
    if (file.isEmpty())
        return;
    std::optional<ExportFormat> chosen = format ? format : exportFormatOfFile(file);
    if (!chosen) {
        chosen = ExportFormat::Xlsx;
        file += exportSuffix(*chosen);
    }
    m_exporter(*chosen, file);
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(m_page + 1);
        break;
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        break;
    case Qt::Key_Home:
        showPage(0);
        break;
    case Qt::Key_End:
        showPage(pageCount() - 1);
        break;
    case Qt::Key_Plus:
        setZoom(m_zoom * 1.25);
        break;
    case Qt::Key_Minus:
        setZoom(m_zoom / 1.25);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        if (event->matches(QKeySequence::Print)) {
            Dispatch::guard([this] { printPages(); });
            break;
        }
        if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_E)) {
            Dispatch::guard([this] { exportData(); });
            break;
        }
        QWidget::keyPressEvent(event);
    }
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The run still writes into this window's pages: it stops at its next step and closes us then.
        m_closeRequested = true;
        hide();
        emit closeRequestedWhileRunning();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace Report
