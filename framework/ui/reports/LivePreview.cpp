#include "LivePreview.h"
#include "reports/PageSpool.h"
#include "reports/ReportWorker.h"
#include "ui/reports/ReportActions.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Report {
namespace {
// Thrown in the worker once the pane has what it shows: the rest of the report is not read.
struct Enough
{
};

// The first row of the query: its columns and one row's values; the query is left at once.
class FirstRecord final : public RowSink
{
public:
    explicit FirstRecord(QSqlRecord& out) : m_out(out) {}
    void start(const QSqlRecord& first, const TParams&) override
    {
        m_out = first;
        throw Enough{};
    }
    void row(const RowValues&) override {}
    void finish() override {}

private:
    QSqlRecord& m_out;
};

// Every query text: the columns are read again only when one of them changes.
QString queryKey(const Definition& d)
{
    QString key;
    for (const QueryText& q : d.queries)
        key += q.database + QChar(0) + q.text + QChar(1);
    return key;
}
} // namespace

struct LivePreview::FirstRow
{
    QSqlRecord record;
};

LivePreview::LivePreview(const QString& connection, Fill fill, QWidget* parent)
    : QWidget(parent), m_connection(connection), m_fill(std::move(fill))
{
    setObjectName(QStringLiteral("pnlPrevia"));
    m_pause.setSingleShot(true);
    m_pause.setInterval(250); // typing settles before the query runs
    connect(&m_pause, &QTimer::timeout, this, &LivePreview::startRun);

    auto* title = new QLabel(QStringLiteral("Prévia com os dados reais (primeira página)"));
    title->setWordWrap(true);
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("lblPaginaPrevia"));
    m_picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_picture->setAccessibleName(QStringLiteral("Prévia da primeira página"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("scrPrevia"));
    m_scroll->setWidget(m_picture);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus); // read only: nothing to do there by keys
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblPreviaSituacao"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_status);
}

LivePreview::~LivePreview()
{
    // The runs still going are children: each cancels its statement and waits for its thread.
    m_pause.stop();
}

bool LivePreview::busy() const
{
    return m_pause.isActive() || m_run;
}

QString LivePreview::status() const
{
    return m_status->text();
}

void LivePreview::show(const Definition& definition)
{
    m_definition = definition;
    if (m_run)
        m_run->cancel(); // it ends on its own; the next one starts then
    say(QStringLiteral("Atualizando a prévia…"));
    m_pause.start();
}

std::vector<PageText> LivePreview::texts() const
{
    return m_spool && m_spool->count() > 0 ? m_spool->texts(0) : std::vector<PageText>{};
}

void LivePreview::say(const QString& text)
{
    m_status->setText(text);
    m_status->setAccessibleName(text);
}

void LivePreview::startRun()
{
    if (m_run) { // a cancelled run still ends: this one starts right after it
        m_again = true;
        return;
    }
    // A print holds the host's connection until it ends; the filters are read when it has.
    if (ReportActions::running()) {
        m_pause.start();
        return;
    }
    Request request;
    try {
        request = m_fill(m_definition);
    } catch (const EUserError& e) {
        say(e.text());
        emit updated();
        return;
    }
    const QString key = queryKey(m_definition);
    auto read = key == m_columnsOf ? nullptr : std::make_shared<FirstRow>();
    auto spool = std::make_shared<PageSpool>(pageSizeInUnits(m_definition));
    auto* run = new Worker(request, m_connection, this);
    run->setObjectName(QStringLiteral("runPrevia"));
    m_run = run;
    connect(run, &Worker::finished, this, [this, run, spool, read, key] {
        run->deleteLater();
        if (run != m_run)
            return;
        m_run = nullptr;
        if (std::exchange(m_again, false)) {
            startRun();
            return;
        }
        try {
            m_rows = run->result();
        } catch (const EAbort&) {
            return; // a change cancelled it: the next run says what it finds
        } catch (const EUserError& e) {
            m_spool.reset();
            m_image = QImage();
            m_picture->clear();
            say(e.text());
            emit updated();
            return;
        }
        if (read) {
            m_columnsOf = key;
            m_first = read->record;
            m_columns.clear();
            for (int c = 0; c < m_first.count(); ++c)
                m_columns << m_first.fieldName(c);
            emit columnsRead();
        }
        m_spool = spool;
        if (m_rows == 0 || spool->count() == 0) {
            m_image = QImage();
            m_picture->clear();
            say(QStringLiteral("A consulta não devolveu linhas com os filtros da janela."));
        } else {
            render();
            say(QStringLiteral("Primeira página, de %1 %2.").arg(m_rows).arg(m_rows == 1 ? QStringLiteral("linha")
                                                                                          : QStringLiteral("linhas")));
        }
        emit updated();
    });
    run->start([spool, read](const Request& request, const QString& connection, const Progress& step) -> qint64 {
        if (read) {
            FirstRecord first(read->record);
            try {
                if (readRows(request, connection, first) == 0)
                    return 0;
            } catch (const Enough&) {
            }
        }
        qint64 seen = 0;
        try {
            return Report::run(request, connection, *spool, [&](qint64 rows, int pages) {
                       step(rows, pages);
                       seen = rows;
                       if (spool->count() >= 1)
                           throw Enough{};
                   }).rows;
        } catch (const Enough&) {
            return seen;
        }
    });
}

void LivePreview::render()
{
    if (!m_spool || m_spool->count() == 0)
        return;
    const QSizeF page = m_spool->pageSize();
    const int width = std::max(120, m_scroll->viewport()->width() - 4);
    const double scale = width / page.width();
    QImage image(QSize(width, static_cast<int>(page.height() * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        m_spool->drawPage(p, 0, m_spool->finished() ? m_spool->count() : 0);
    }
    m_image = image;
    m_picture->setPixmap(QPixmap::fromImage(image));
}

void LivePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    render();
}
} // namespace Report
