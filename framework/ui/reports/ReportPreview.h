#pragma once
#include "FrameworkExport.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportExport.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace Report {
class PageSpool;

// The preview window: the pages as they print, one at a time, with zoom, page navigation, print and
// PDF export. Pages show as soon as they are laid out; print and export wait for the last one.
class FRAMEWORK_EXPORT ReportPreview : public QWidget
{
    Q_OBJECT
public:
    ReportPreview(const Definition& definition, QWidget* parent = nullptr);
    ~ReportPreview() override;

    PageSpool& spool() { return *m_spool; }
    int pageCount() const;
    int currentPage() const { return m_page; } // 0-based
    void showPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // True once the user closed the window while its report was still being laid out.
    bool closeRequested() const { return m_closeRequested; }
    void setRunning(bool running);

    void printPages();  // through the printer dialog
    void exportPdf();   // to a file the user chooses
    // The rows to a CSV or XLSX file the user chooses (the format from its name when none is given).
    void exportData(std::optional<ExportFormat> format = std::nullopt);
    // What writes the rows: the window that made the pages reads them again.
    using Exporter = std::function<void(ExportFormat format, const QString& file)>;
    void setExporter(Exporter exporter);
    // Called once, in the GUI thread, when the first page is there.
    std::function<void()> onFirstPage;

signals:
    // The user closed the window while its pages were still being laid out.
    void closeRequestedWhileRunning();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateControls();

    Definition m_definition;
    std::unique_ptr<PageSpool> m_spool;
    QWidget* m_pageView;
    QScrollArea* m_scroll;
    QLabel* m_pageLabel;
    QComboBox* m_zoomBox;
    QToolButton *m_first, *m_previous, *m_next, *m_last, *m_print, *m_pdf, *m_export;
    Exporter m_exporter;
    int m_page = 0;
    double m_zoom = 1.0;
    bool m_running = false;
    bool m_closeRequested = false;
};
} // namespace Report
