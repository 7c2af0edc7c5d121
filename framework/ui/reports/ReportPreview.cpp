/*
 * Shows a report in its own window while the pages are still being laid out into a page spool, and
 * sends the finished pages to a printer or a PDF file. The spool's two callbacks carry each new
 * page and the end of the layout into the GUI thread, where the thumbnail model grows and the
 * buttons and page label are brought up to date. The page widget holds no page, zoom or match of
 * its own: it reads them from the preview at each paint, so whatever changes them must also ask it
 * to update or refit. Buttons, shortcuts and the find bar end in the same few methods, with
 * showPage() as the one place where the current page changes. Printing and both exports return at
 * once until the spool is finished.
 */
#include "ReportPreview.h"
#include "core/SearchText.h"
#include "reports/PageSpool.h"
#include "reports/PdfFileSink.h"
#include "ui/controls/ScreenFit.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/dialogs/StatusMessages.h"
#include "ui/printing/PrinterSink.h"

#include <QAbstractListModel>
#include <QCache>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace Report {

// The pages as small pictures, drawn only when the list shows them and kept for a few dozen pages.
class Thumbnails final : public QAbstractListModel
{
public:
    static constexpr int kWidth = 110;
    Thumbnails(const PageSpool& spool, QObject* parent) : QAbstractListModel(parent), m_spool(spool) {}
    QSize iconSize() const
    {
        const QSizeF page = m_spool.pageSize();
        // Keeps the page's proportions: a page of 5950 x 8420 units gives 110 x 156 pixels. The
        // lower bound of 1.0 keeps a page without width from dividing by zero.
        return QSize(kWidth, qRound(kWidth * page.height() / std::max(1.0, page.width())));
    }
    // A flat list: an item has no children. The count is the one last given to grow(), not the
    // spool's own, because a view must not see rows that were not announced to it.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return QString::number(index.row() + 1);
        case Qt::ToolTipRole:
            return QStringLiteral("Página %1").arg(index.row() + 1);
        case Qt::DecorationRole:
            return picture(index.row());
        default:
            return {};
        }
    }
    // The spool holds count pages now.
    void grow(int count)
    {
        // An empty or backward range must not reach beginInsertRows(), so a count that brings
        // nothing new is dropped.
        if (count <= m_rows)
            return;
        // The view is told of rows m_rows to count - 1, both included: growing from 3 to 5
        // announces rows 3 and 4. m_rows may change only between the begin and end calls.
        beginInsertRows(QModelIndex(), m_rows, count - 1);
        m_rows = count;
        endInsertRows();
    }

private:
    QPixmap picture(int row) const
    {
        // The cache owns the pixmap and may delete it at a later insert, so the caller gets a
        // copy, which shares the pixels.
        if (const QPixmap* cached = m_cache.object(row))
            return *cached;
        const QSize size = iconSize();
        QPixmap pixmap(size);
        pixmap.fill(Qt::white);
        {
            // The inner block ends the painter before the pixmap is copied into the cache.
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.save();
            // Page units to icon pixels. The restore below undoes it, so that the grey frame is
            // drawn in pixels and not in page units.
            p.scale(size.width() / m_spool.pageSize().width(), size.height() / m_spool.pageSize().height());
            p.drawPicture(0, 0, m_spool.page(row));
            p.restore();
            p.setPen(Qt::gray);
            // An outline reaches one pixel past the rectangle's size to the right and below, so
            // one is taken off to keep it inside the pixmap.
            p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
        }
        // The cache takes ownership of the new pixmap. The local one is returned, so the result
        // doesn't depend on how long the cache keeps its entry.
        m_cache.insert(row, new QPixmap(pixmap));
        return pixmap;
    }

    const PageSpool& m_spool;
    int m_rows = 0;
    // Mutable because data() is const and fills it. Each picture has the default cost of 1, so 48
    // is a number of pages; the least recently used go first.
    mutable QCache<int, QPixmap> m_cache{48};
};

namespace {

// Must stay in ascending order: zoomIn(), zoomOut() and showZoom() search it in order, and the
// first and last entries are the limits of setZoom().
constexpr std::array<double, 9> kZoomSteps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Negative, so that neither can be equal to a step stored in the same item data.
constexpr double kFitWidth = -1, kFitPage = -2; // zoom box entries that are not a percentage
constexpr int kCustomRole = Qt::UserRole + 1;   // the entry of a zoom set by other means
constexpr int kMargin = 10;                     // around the paper

// Paints one spooled page at the preview's zoom, and the find's match when it is on that page.
class PageView final : public QWidget
{
public:
    explicit PageView(ReportPreview* preview) : QWidget(preview), m_preview(preview) {}
    double scale() const { return scaleFor(m_preview->zoom()); }
    double scaleFor(double zoom) const
    {
        // Layout units to screen pixels: 100% shows the paper at its real size.
        const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
        return zoom * dpi / 720.0;
    }
    // To be called after each change of zoom. The scroll area follows the fixed size set here: at
    // 96 dpi and 100%, a page 7200 units wide is 960 pixels, and 980 with both margins.
    void refit()
    {
        const QSizeF page = m_preview->spool().pageSize() * scale();
        setFixedSize(page.toSize() + QSize(2 * kMargin, 2 * kMargin));
        update();
    }
    // From the page's layout units to this widget's pixels, margin included. Painting the match,
    // scrolling to it and matchInView() share it, so they agree on where the match is.
    QRectF toView(const QRectF& layout) const
    {
        const double s = scale();
        return QRectF(kMargin + layout.x() * s, kMargin + layout.y() * s, layout.width() * s, layout.height() * s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().dark());
        const QRectF paper = toView(QRectF(QPointF(0, 0), m_preview->spool().pageSize()));
        p.fillRect(paper, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(paper);
        // Before the first page there is nothing to draw, and the window shows an empty sheet.
        if (m_preview->pageCount() == 0)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.save();
        p.translate(paper.topLeft());
        p.scale(scale(), scale());
        // "Página 1 de …" until the last page is laid out, then the total.
        const PageSpool& spool = m_preview->spool();
        spool.drawPage(p, m_preview->currentPage(), spool.finished() ? spool.count() : 0);
        p.restore();
        // Drawn after the restore, since toView() already gives widget pixels, and over the page
        // with a translucent fill, so that the text stays readable.
        const auto match = m_preview->match();
        if (match && match->page == m_preview->currentPage()) {
            const QRectF r = toView(match->rect).adjusted(-2, -1, 2, 1);
            p.fillRect(r, QColor(255, 200, 0, 110));
            p.setPen(QPen(QColor(230, 120, 0), 1.5));
            p.drawRect(r);
        }
    }

private:
    // The parent, and the source of all that is painted.
    ReportPreview* m_preview;
};

QToolButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    // Reached with Tab; the preview's keys work from it too.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Where a match lies in its text's rectangle: the text's share of the width in a line, the whole
// rectangle of a wrapped text (the text layer has no line breaks).
QRectF matchRect(const PageText& t, int position, int length, int foldedLength)
{
    // An empty text has no character width to work out.
    if (foldedLength <= 0)
        return t.rect;
    const double charWidth = t.rect.width() / foldedLength;
    // Average characters narrower than a fifth of the height mean several lines. In a rectangle of
    // 1000 x 200, 20 characters are 50 wide each, so a match of 4 at position 5 starts 250 from
    // the left and is 200 wide; 100 characters would be 10 wide, below the limit of 40, and the
    // whole rectangle is taken.
    if (charWidth < 0.2 * t.rect.height())
        return t.rect;
    return QRectF(t.rect.left() + charWidth * position, t.rect.top(), charWidth * length, t.rect.height());
}

} // namespace

ReportPreview::ReportPreview(const Definition& definition, QWidget* parent)
    : QWidget(parent, Qt::Window), m_definition(definition),
      m_spool(std::make_unique<PageSpool>(pageSizeInUnits(definition)))
{
    setObjectName(QStringLiteral("frmVisualizacao"));
    // An accepted close deletes the window. closeEvent() ignores the event while the report runs,
    // which keeps the object alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Visualização: %1").arg(definition.title));

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbrVisualizacao"));
    bar->setFloatable(false);
    bar->setMovable(false);
    m_first = button(this, "sbtPrimeira", QStringLiteral("|<"), QStringLiteral("Primeira página (Home)"));
    m_previous = button(this, "sbtAnterior", QStringLiteral("<"), QStringLiteral("Página anterior (Page Up)"));
    m_next = button(this, "sbtProxima", QStringLiteral(">"), QStringLiteral("Próxima página (Page Down)"));
    m_last = button(this, "sbtUltima", QStringLiteral(">|"), QStringLiteral("Última página (End)"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPagina"));
    // As wide as a long report's count needs, so that the tool bar stays put as pages arrive.
    m_pageLabel->setMinimumWidth(m_pageLabel->fontMetrics().horizontalAdvance(QStringLiteral("Página 8888 de 8888+")));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cbbZoom"));
    m_zoomBox->setToolTip(QStringLiteral("Zoom (+ e -)"));
    m_zoomBox->setFocusPolicy(Qt::StrongFocus);
    // The steps go in first and in order, so that a step's index in kZoomSteps is also its index
    // in the box. showZoom() counts on it.
    for (double step : kZoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(qRound(step * 100)), step);
    m_zoomBox->addItem(QStringLiteral("Ajustar à largura"), kFitWidth);
    m_zoomBox->addItem(QStringLiteral("Página inteira"), kFitPage);
    m_thumbButton = button(this, "sbtMiniaturas", QStringLiteral("Miniaturas"), QStringLiteral("Miniaturas das páginas (F4)"));
    m_thumbButton->setCheckable(true);
    auto* findButton = button(this, "sbtLocalizar", QStringLiteral("Localizar..."), QStringLiteral("Localizar texto (Ctrl+F)"));
    m_print = button(this, "sbtImprimir", QStringLiteral("Imprimir..."), QStringLiteral("Imprimir (Ctrl+P)"));
    m_pdf = button(this, "sbtExportarPdf", QStringLiteral("PDF..."), QStringLiteral("Exportar para PDF"));
    m_export = button(this, "sbtExportar", QStringLiteral("&Exportar..."),
                      QStringLiteral("Exportar os dados para planilha, XLSX ou CSV (Ctrl+E)"));
    // A tool bar: on a screen too narrow for all of it, what does not fit goes behind its ">>" button.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The order here is the order in the bar. The expanding spacer pushes print, PDF and export to
    // the right edge.
    for (QWidget* w : std::initializer_list<QWidget*>{m_first, m_previous, m_pageLabel, m_next, m_last, m_zoomBox,
                                                      m_thumbButton, findButton, spacer, m_print, m_pdf, m_export})
        bar->addWidget(w);

    // The find bar, under the tool bar while it is open.
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("pnlLocalizar"));
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(0, 0, 0, 0);
    auto* findLabel = new QLabel(QStringLiteral("&Localizar:"), m_findBar);
    m_findEdit = new QLineEdit(m_findBar);
    m_findEdit->setObjectName(QStringLiteral("edtLocalizar"));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30);
    // Lets eventFilter() take Enter and Escape before the line edit does.
    m_findEdit->installEventFilter(this);
    findLabel->setBuddy(m_findEdit);
    auto* findPrevious = button(m_findBar, "sbtLocalizarAnterior", QStringLiteral("Anterior"), QStringLiteral("Ocorrência anterior (Shift+F3)"));
    auto* findNext = button(m_findBar, "sbtLocalizarProxima", QStringLiteral("Próxima"), QStringLiteral("Próxima ocorrência (Enter, F3)"));
    m_findStatus = new QLabel(m_findBar);
    m_findStatus->setObjectName(QStringLiteral("lblLocalizar"));
    // A long text searched for never widens the window.
    m_findStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* findClose = button(m_findBar, "sbtFecharLocalizar", QStringLiteral("Fechar"), QStringLiteral("Fechar a busca (Esc)"));
    for (QWidget* w : std::initializer_list<QWidget*>{findLabel, m_findEdit, findPrevious, findNext, m_findStatus})
        findLayout->addWidget(w);
    findLayout->setStretch(findLayout->indexOf(m_findStatus), 1);
    findLayout->addWidget(findClose);
    m_findBar->hide();

    // The model keeps a reference to the spool, so m_spool must not be replaced while the list is
    // in use.
    m_thumbModel = new Thumbnails(*m_spool, this);
    m_thumbs = new QListView(this);
    m_thumbs->setObjectName(QStringLiteral("lvwMiniaturas"));
    m_thumbs->setModel(m_thumbModel);
    m_thumbs->setViewMode(QListView::IconMode);
    m_thumbs->setFlow(QListView::TopToBottom);
    m_thumbs->setWrapping(false);
    m_thumbs->setMovement(QListView::Static);
    m_thumbs->setResizeMode(QListView::Adjust);
    m_thumbs->setUniformItemSizes(true); // only the rows in view are asked for their picture
    m_thumbs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_thumbs->setIconSize(m_thumbModel->iconSize());
    m_thumbs->setSpacing(6);
    m_thumbs->setFixedWidth(Thumbnails::kWidth + 24 + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_thumbs->hide();

    auto* view = new PageView(this);
    m_pageView = view;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPagina"));
    m_scroll->setWidget(view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    // For the resizes that a fitted zoom follows. The filter is on the scroll area and not on its
    // viewport, so a scroll bar that comes or goes doesn't start another fit.
    m_scroll->installEventFilter(this);
    auto* pages = new QHBoxLayout;
    pages->addWidget(m_thumbs);
    pages->addWidget(m_scroll, 1);
    // What was written from here (a PDF, the exported rows) is said here too: the preview stands in
    // front of the main window, whose status bar says it out of sight.
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("barStatus"));
    status->setSizeGripEnabled(false);
    // The status bar is the connection's context: once it is destroyed, the application-wide
    // sender no longer calls the lambda.
    connect(&StatusMessages::instance(), &StatusMessages::shown, status,
            [status](const QString& text) { status->showMessage(text, 15000); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(m_findBar);
    layout->addLayout(pages, 1);
    layout->addWidget(status);
    setFocusProxy(m_scroll);

    // Runs an action through Dispatch::guard, as the print and export shortcuts do in
    // addShortcuts().
    const auto guarded = [](auto f) { return [f] { Dispatch::guard(f); }; };
    connect(m_first, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { showPage(pageCount() - 1); });
    // activated comes from the user's choice and not from setCurrentIndex(), so showZoom() can set
    // the box without coming back here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const double value = m_zoomBox->itemData(index).toDouble();
        // The extra entry shows the zoom already in force, so choosing it changes nothing.
        if (m_zoomBox->itemData(index, kCustomRole).toBool())
            return;
        // Exact comparison is right here: the item data holds these very constants, not computed
        // values.
        if (value == kFitWidth)
            setFit(Fit::Width);
        else if (value == kFitPage)
            setFit(Fit::Page);
        else
            setZoom(value);
    });
    connect(m_thumbButton, &QToolButton::toggled, this, [this](bool on) { setThumbnailsShown(on); });
    connect(m_thumbs, &QListView::clicked, this, [this](const QModelIndex& index) { showPage(index.row()); });
    connect(m_thumbs, &QListView::activated, this, [this](const QModelIndex& index) { showPage(index.row()); });
    connect(findButton, &QToolButton::clicked, this, [this] { openFind(); });
    connect(findNext, &QToolButton::clicked, this, [this] { findFromBar(false); });
    connect(findPrevious, &QToolButton::clicked, this, [this] { findFromBar(true); });
    connect(findClose, &QToolButton::clicked, this, [this] { closeFind(); });
    connect(m_findEdit, &QLineEdit::textEdited, this, [this] { m_findStatus->clear(); });
    connect(m_print, &QToolButton::clicked, this, guarded([this] { printPages(); }));
    connect(m_pdf, &QToolButton::clicked, this, guarded([this] { exportPdf(); }));
    connect(m_export, &QToolButton::clicked, this, guarded([this] { exportData(); }));
    addShortcuts();

    // The pages may be laid out in another thread: what they change here runs in this one.
    m_spool->onPage = [this](int count) {
        QMetaObject::invokeMethod(
            this,
            [this, count] {
                // Before showPage(), which selects the page's row in the list: the row must exist
                // by then.
                m_thumbModel->grow(count);
                if (count == 1) {
                    showPage(0);
                    if (onFirstPage)
                        onFirstPage();
                }
                updateControls();
            },
            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    };
    m_spool->onFinished = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                updateControls();
                m_pageView->update(); // the total appears in the page
            },
            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    };
    // Gives the page widget its first size. Until then it has none that fits the paper, and the
    // scroll area would have nothing to show.
    view->refit();
    showZoom();
    updateControls();
    // The paper at its real size where the screen has room; the tool bar and the title whole.
    const int width = std::max({900, bar->sizeHint().width() + 24, ScreenFit::titleWidth(this)});
    resize(ScreenFit::preferredOnScreen(this, QSize(width, 700)));
}

// Defined here, where PageSpool is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
ReportPreview::~ReportPreview() = default;

void ReportPreview::addShortcuts()
{
    // Window-wide, so that they work with the focus on the page, a tool button or the thumbnails; the
    // find box takes the keys it edits with before these see them.
    const auto on = [this](const QKeySequence& keys, auto f) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, f);
    };
    on(QKeySequence(Qt::Key_PageDown), [this] { pageDown(); });
    on(QKeySequence(Qt::Key_PageUp), [this] { pageUp(); });
    for (const auto& keys : {QKeySequence(Qt::Key_Home), QKeySequence(Qt::ControlModifier | Qt::Key_Home)})
        on(keys, [this] { showPage(0); });
    for (const auto& keys : {QKeySequence(Qt::Key_End), QKeySequence(Qt::ControlModifier | Qt::Key_End)})
        on(keys, [this] { showPage(pageCount() - 1); });
    // Ctrl+= is there for keyboards where + shares the = key, so that Shift isn't needed.
    for (const auto& keys : {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::ControlModifier | Qt::Key_Plus),
                             QKeySequence(Qt::ControlModifier | Qt::Key_Equal)})
        on(keys, [this] { zoomIn(); });
    for (const auto& keys : {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::ControlModifier | Qt::Key_Minus)})
        on(keys, [this] { zoomOut(); });
    on(QKeySequence::Find, [this] { openFind(); });
    on(QKeySequence(Qt::Key_F3), [this] { findFromBar(false); });
    on(QKeySequence(Qt::ShiftModifier | Qt::Key_F3), [this] { findFromBar(true); });
    on(QKeySequence(Qt::Key_F4), [this] { setThumbnailsShown(!thumbnailsShown()); });
    on(QKeySequence::Print, [this] { Dispatch::guard([this] { printPages(); }); });
    on(QKeySequence(Qt::ControlModifier | Qt::Key_E), [this] { Dispatch::guard([this] { exportData(); }); });
}

int ReportPreview::pageCount() const
{
    return m_spool->count();
}

void ReportPreview::showPage(int index)
{
    // Any index is accepted, so callers can pass m_page - 1 or pageCount() - 1 unchecked. With 5
    // pages, -1 becomes 0 and 9 becomes 4; with none, the result is 0.
    const int page = std::clamp(index, 0, std::max(0, pageCount() - 1));
    // Another page starts at its top. Showing the same page again leaves the user's place in it
    // alone.
    if (page != m_page)
        m_scroll->verticalScrollBar()->setValue(0);
    m_page = page;
    m_pageView->update();
    if (pageCount() > 0) {
        const QModelIndex thumb = m_thumbModel->index(m_page);
        // Setting the current row from code doesn't emit clicked or activated, so this doesn't
        // call showPage() again.
        m_thumbs->setCurrentIndex(thumb);
        m_thumbs->scrollTo(thumb);
    }
    updateControls();
}

void ReportPreview::pageDown()
{
    // As document viewers do: through the page first, then on to the next one's top.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The bar limits the value to its maximum. With a maximum of 500 and a step of 400, the key
    // goes from 0 to 400, then to 500, and only then to the next page.
    if (bar->value() < bar->maximum())
        bar->setValue(bar->value() + bar->pageStep());
    else if (m_page + 1 < pageCount())
        showPage(m_page + 1);
}

void ReportPreview::pageUp()
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->value() > bar->minimum()) {
        bar->setValue(bar->value() - bar->pageStep());
    } else if (m_page > 0) {
        showPage(m_page - 1);
        // Reading backwards goes on from the foot of the previous page. This must follow
        // showPage(), which has just moved the bar to the top.
        bar->setValue(bar->maximum());
    }
}

void ReportPreview::setZoom(double zoom)
{
    // A zoom set by hand ends the fit; otherwise the next resize of the window would replace it.
    m_fit = Fit::None;
    m_zoom = std::clamp(zoom, kZoomSteps.front(), kZoomSteps.back());
    static_cast<PageView*>(m_pageView)->refit();
    showZoom();
}

void ReportPreview::setFit(Fit fit)
{
    m_fit = fit;
    applyFit();
    showZoom();
}

// Works out the zoom for the current fit and the room there is. It runs when a fit is chosen and
// again at each resize of the scroll area.
void ReportPreview::applyFit()
{
    if (m_fit == Fit::None)
        return;
    auto* view = static_cast<PageView*>(m_pageView);
    // The page in pixels at 100%, so that room divided by page is the zoom itself.
    const QSizeF page = m_spool->pageSize() * view->scaleFor(1.0);
    // The viewport's size as if no scroll bar were shown. Using the current size would make the
    // result depend on bars that the zoom itself brings up or removes.
    const QSize room = m_scroll->maximumViewportSize() - QSize(2 * kMargin, 2 * kMargin);
    double zoom = 1.0;
    if (m_fit == Fit::Width) // a taller page scrolls: the vertical bar takes its part of the width
        zoom = (room.width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / page.width();
    else
        zoom = std::min(room.width() / page.width(), room.height() / page.height());
    // The lower limit is below the smallest step, so that a whole page can fit in a small window.
    // It also catches a room that the margins have made negative.
    m_zoom = std::clamp(zoom, 0.05, kZoomSteps.back());
    view->refit();
}

void ReportPreview::zoomIn()
{
    // The 0.1% margin keeps a zoom that differs from a step by rounding from stopping at that same
    // step. From 0.83 the next is 1.0, from 1.0 it is 1.25, and at 4.0 it stays.
    const auto next = std::find_if(kZoomSteps.begin(), kZoomSteps.end(), [this](double s) { return s > m_zoom * 1.001; });
    setZoom(next == kZoomSteps.end() ? kZoomSteps.back() : *next);
}

void ReportPreview::zoomOut()
{
    // The same search from the large end: 0.83 goes to 0.75, and 1.0 to 0.75 as well.
    const auto next = std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(), [this](double s) { return s < m_zoom * 0.999; });
    setZoom(next == kZoomSteps.rend() ? kZoomSteps.front() : *next);
}

void ReportPreview::showZoom()
{
    // The box shows the zoom however it was set: a step, a fit, or a value of its own.
    const QSignalBlocker block(m_zoomBox);
    // The earlier extra entry goes first, which makes box indexes equal to step indexes again for
    // the loop below. Counting down keeps the remaining indexes valid after a removal.
    for (int i = m_zoomBox->count() - 1; i >= 0; --i)
        if (m_zoomBox->itemData(i, kCustomRole).toBool())
            m_zoomBox->removeItem(i);
    if (m_fit != Fit::None) {
        m_zoomBox->setCurrentIndex(m_zoomBox->findData(m_fit == Fit::Width ? kFitWidth : kFitPage));
        return;
    }
    int at = 0;
    // Finds the step equal to the zoom, or the place where it belongs. For 0.83 the loop stops at
    // 1.0, index 3, and "83%" goes in between 75% and 100%.
    for (; at < static_cast<int>(kZoomSteps.size()); ++at) {
        if (std::abs(kZoomSteps[static_cast<size_t>(at)] - m_zoom) < 1e-3) {
            m_zoomBox->setCurrentIndex(at);
            return;
        }
        if (kZoomSteps[static_cast<size_t>(at)] > m_zoom)
            break;
    }
    m_zoomBox->insertItem(at, QStringLiteral("%1%").arg(qRound(m_zoom * 100)), m_zoom);
    m_zoomBox->setItemData(at, true, kCustomRole);
    m_zoomBox->setCurrentIndex(at);
}

void ReportPreview::setRunning(bool running)
{
    // While set, print, PDF and export are disabled, and closeEvent() hides the window instead of
    // closing it.
    m_running = running;
    updateControls();
}

void ReportPreview::setThumbnailsShown(bool shown)
{
    m_thumbs->setVisible(shown);
    // The button's toggled signal calls this method, so it is held back while the button is made
    // to match a change that came from F4 or from a caller.
    const QSignalBlocker block(m_thumbButton);
    m_thumbButton->setChecked(shown);
    if (shown && pageCount() > 0)
        m_thumbs->scrollTo(m_thumbModel->index(m_page));
}

bool ReportPreview::thumbnailsShown() const
{
    // The list's own state. isVisible() would also be false while the window itself isn't shown.
    return !m_thumbs->isHidden();
}

void ReportPreview::openFind()
{
    m_findBar->show();
    m_findEdit->setFocus(Qt::ShortcutFocusReason);
    // Typing then replaces the earlier text, and Enter repeats the search for it.
    m_findEdit->selectAll();
}

void ReportPreview::closeFind()
{
    m_findBar->hide();
    // Takes the highlight off the page and makes the next search start from the page shown.
    m_match.reset();
    m_pageView->update();
    m_scroll->setFocus(Qt::OtherFocusReason);
}

void ReportPreview::findFromBar(bool backwards)
{
    // F3 works with the bar closed too: without a bar or a text it opens the bar instead of
    // searching.
    if (m_findBar->isHidden() || m_findEdit->text().isEmpty()) {
        openFind();
        return;
    }
    // Read before find(), which replaces m_match.
    const int from = m_match ? m_match->page : m_page;
    if (find(m_findEdit->text(), backwards)) {
        // Going forward from page 5 to a match on page 2 means that the search passed the end;
        // backwards it is the other way round.
        const bool wrapped = backwards ? m_match->page > from : m_match->page < from;
        m_findStatus->setText(wrapped ? (backwards ? QStringLiteral("Continuando do fim do relatório.")
                                                   : QStringLiteral("Continuando do início do relatório."))
                                      : QString());
    } else {
        m_findStatus->setText(QStringLiteral("Não encontrado: \"%1\"").arg(m_findEdit->text()));
    }
}

bool ReportPreview::find(const QString& text, bool backwards)
{
    // Needle and page texts go through the same folding, so positions refer to the folded text,
    // and matchRect() gets the folded length to go with them.
    const QString needle = SearchText::fold(text);
    const int n = pageCount();
    if (m_match && (m_match->needle != needle || m_match->page != m_page))
        m_match.reset(); // another text, or the user went to another page: from the page shown
    if (needle.isEmpty() || n == 0) {
        m_match.reset();
        m_pageView->update();
        return false;
    }
    // Reading order within one page: by text first, then by position in it. It is used only for
    // matches on the same page.
    const auto before = [](const Found& a, const Found& b) {
        return std::pair(a.text, a.position) < std::pair(b.text, b.position);
    };
    // Page by page from the match's (or the one shown), around the end and back to where it began:
    // only the page being searched has its texts in memory.
    const int start = m_match ? m_match->page : m_page;
    // There are n + 1 visits, because the first page is visited again at the end for the part
    // skipped at first. With 3 pages from index 1 the order is 1, 2, 0, 1, or backwards 1, 0, 2,
    // 1. A sole match is therefore found again.
    for (int step = 0; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the added n: one step back
        // from page 0 of 3 gives (-1 + 3) % 3 = 2.
        const int page = backwards ? ((start - step) % n + n) % n : (start + step) % n;
        const std::vector<PageText> texts = m_spool->texts(page);
        std::optional<Found> pick;
        // Forward, the first hit ends the search of the page. Backwards, every text is read and
        // each later hit replaces the earlier one, which leaves the last.
        for (int t = 0; t < static_cast<int>(texts.size()) && !(pick && !backwards); ++t) {
            const QString folded = SearchText::fold(texts[static_cast<size_t>(t)].text);
            // Moving on by one character and not by the needle's length also finds overlapping
            // matches: "aa" is in "aaa" at 0 and at 1.
            for (qsizetype at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + 1)) {
                const Found f{needle, page, t, static_cast<int>(at),
                              matchRect(texts[static_cast<size_t>(t)], static_cast<int>(at),
                                        static_cast<int>(needle.size()), static_cast<int>(folded.size()))};
                // On the first page only what lies past the match counts; back on it, all of it.
                if (step == 0 && m_match && !(backwards ? before(f, *m_match) : before(*m_match, f)))
                    continue;
                pick = f;
                if (!backwards)
                    break;
            }
        }
        if (pick) {
            m_match = pick;
            // Before the scrolling below, since a change of page moves the bar to the top.
            showPage(page);
            const QRectF r = static_cast<PageView*>(m_pageView)->toView(pick->rect);
            // Well inside the view, not at its edge, so that what comes around it shows too.
            const QSize room = m_scroll->viewport()->size();
            // The margins are measured from the match's centre, so they include half its size. In
            // a view 900 wide, a match 100 wide asks for max(70, 300) = 300 pixels on each side.
            m_scroll->ensureVisible(qRound(r.center().x()), qRound(r.center().y()),
                                    std::max(qRound(r.width() / 2) + 20, room.width() / 3),
                                    std::max(qRound(r.height() / 2) + 20, room.height() / 3));
            m_pageView->update();
            return true;
        }
    }
    // A failed search also drops the earlier match, so no highlight is left for a text that wasn't
    // found.
    m_match.reset();
    m_pageView->update();
    return false;
}

std::optional<ReportPreview::Match> ReportPreview::match() const
{
    if (!m_match)
        return std::nullopt;
    return Match{m_match->page, m_match->rect};
}

QRect ReportPreview::matchInView() const
{
    // A match on a page other than the one shown has no place on screen.
    if (!m_match || m_match->page != m_page)
        return {};
    const QRect r = static_cast<PageView*>(m_pageView)->toView(m_match->rect).toAlignedRect();
    // Not cut to the visible part: a match scrolled out of view has coordinates outside the
    // viewport.
    return QRect(m_pageView->mapTo(m_scroll->viewport(), r.topLeft()), r.size());
}

void ReportPreview::updateControls()
{
    const int n = pageCount();
    const bool complete = m_spool->finished();
    // While pages still arrive the count carries a plus sign, as in "Página 3 de 12+".
    m_pageLabel->setText(n == 0 ? QStringLiteral("Gerando...")
                                : QStringLiteral("Página %1 de %2%3").arg(m_page + 1).arg(n).arg(complete ? QString() : QStringLiteral("+")));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < n);
    m_last->setEnabled(m_page + 1 < n);
    m_print->setEnabled(complete && !m_running);
    m_pdf->setEnabled(complete && !m_running);
    // Export also needs an exporter, since the preview itself holds pages and not the report's
    // rows.
    m_export->setEnabled(complete && !m_running && m_exporter);
}
void ReportPreview::printPages()
{
    // Ctrl+P reaches this method even when the button is disabled.
    if (!m_spool->finished())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Before the dialog, so that it opens with the report's own settings.
    setUpPrinter(printer, m_definition);
    if (!Dialogs::service().choosePrinter(printer))
        return;
    // After the dialog, whose choices can change the resolution. Both sinks then work at the
    // resolution the pages were spooled with.
    printer.setResolution(PageSpool::resolution());
    // A printer set to write a PDF file takes the same path as exportPdf(), with the same message.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        PdfFileSink sink(printer.outputFileName(), m_definition, PageSpool::resolution());
        m_spool->replay(sink);
        StatusMessages::pdfWritten(m_definition.title, printer.outputFileName());
    } else {
        PrinterSink sink(printer, m_definition);
        m_spool->replay(sink);
        StatusMessages::printed(m_definition.title, printer.printerName());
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
    // "Vendas" becomes "Vendas.pdf", while "Vendas.PDF" stays as it is.
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    PdfFileSink sink(file, m_definition, PageSpool::resolution());
    m_spool->replay(sink);
    StatusMessages::pdfWritten(m_definition.title, file);
}

void ReportPreview::setExporter(Exporter exporter)
{
    m_exporter = std::move(exporter);
    // The export button depends on whether there is an exporter; an empty one disables it.
    updateControls();
}

void ReportPreview::exportData(std::optional<ExportFormat> format)
{
    // Ctrl+E and direct callers don't pass through the button's enabled state, so its three
    // conditions are checked again.
    if (!m_spool->finished() || m_running || !m_exporter)
        return;
    QString file = Dialogs::service().saveFileName(
        QStringLiteral("Exportar dados"),
        QStringLiteral("Planilha XLSX (*.xlsx);;CSV para planilhas (*.csv)"),
        m_definition.title + exportSuffix(format.value_or(ExportFormat::Xlsx)));
    if (file.isEmpty())
        return;
    // A format given by the caller wins over the file's name. If the name gives none either, XLSX
    // is used and its suffix is added to the name.
    std::optional<ExportFormat> chosen = format ? format : exportFormatOfFile(file);
    if (!chosen) {
        chosen = ExportFormat::Xlsx;
        file += exportSuffix(*chosen);
    }
    // The run's progress belongs to the filter window: the pages come back to the front afterwards,
    // also when the export fails (its message then shows over them).
    const auto toFront = qScopeGuard([this] {
        raise();
        activateWindow();
    });
    m_exporter(*chosen, file);
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    // The first Escape closes the find bar and the next one the window. close() goes through
    // closeEvent(), so a running report is respected.
    if (event->key() == Qt::Key_Escape) {
        if (m_findBar->isVisible())
            closeFind();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: the event still goes on to the scroll area.
    if (watched == m_scroll && event->type() == QEvent::Resize && m_fit != Fit::None) {
        applyFit();
    } else if (watched == m_findEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Enter searches backwards, as Shift+F3 does.
            findFromBar(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeFind();
            // The key must end here. Passed on, it could reach keyPressEvent() with the bar
            // already hidden, and the same press would close the window.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The run still writes into this window's pages: it stops at its next step and closes us then.
        m_closeRequested = true;
        hide();
        // Sent after m_closeRequested is set, so that a receiver that asks closeRequested() gets
        // true.
        emit closeRequestedWhileRunning();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace Report
