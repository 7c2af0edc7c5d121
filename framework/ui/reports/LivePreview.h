#pragma once
#include "FrameworkExport.h"
#include "reports/PageSpool.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportRequest.h"

#include <QImage>
#include <QSqlRecord>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;

namespace Report {
class Worker;

// The first page of a definition with the real rows of its query, beside the designer: laid out in a
// worker on a read-only copy of the connection, so the window never waits on it; every change cancels
// the run under way and starts the next one a moment later. It also learns the query's columns and the
// values of its first row, for the designer's list of fields and its canvas.
class FRAMEWORK_EXPORT LivePreview : public QWidget
{
    Q_OBJECT
public:
    // fill gives the definition's request with the window's current filters (called in this thread).
    using Fill = std::function<Request(const Definition&)>;
    LivePreview(const QString& connection, Fill fill, QWidget* parent = nullptr);
    ~LivePreview() override;

    // Shows this definition: the run under way is cancelled and a new one starts after a short pause.
    void show(const Definition& definition);
    // Whether a run is waiting or under way.
    bool busy() const;
    // The page shown (null before the first one), and what the pane says under it.
    const QImage& page() const { return m_image; }
    QString status() const;
    // The query's columns and first row, once read (empty before, or when the query failed).
    QStringList columns() const { return m_columns; }
    const QSqlRecord& firstRow() const { return m_first; }
    // The texts of the page shown and where they are (layout units): what a test or a reader finds.
    std::vector<PageText> texts() const;
    // The rows the page was laid out from: at most the first page's.
    qint64 rows() const { return m_rows; }

signals:
    // A page, a fault or "no rows" is shown.
    void updated();
    void columnsRead();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startRun();
    void ended();
    void render();
    void say(const QString& text);

    QString m_connection;
    Fill m_fill;
    Definition m_definition;
    QTimer m_pause;
    Worker* m_run = nullptr;           // the run under way, cancelled runs left to end on their own
    bool m_again = false;             // a change came while a cancelled run was still ending
    std::shared_ptr<PageSpool> m_spool;
    struct FirstRow;
    std::shared_ptr<FirstRow> m_read;
    QString m_columnsOf; // the query text the columns were read with
    QStringList m_columns;
    QSqlRecord m_first;
    qint64 m_rows = 0;
    QImage m_image;
    QLabel* m_picture;
    QLabel* m_status;
    QScrollArea* m_scroll;
};
} // namespace Report
