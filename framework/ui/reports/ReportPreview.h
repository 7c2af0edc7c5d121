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
class QLineEdit;
class QListView;
class QScrollArea;
class QToolButton;

namespace Report {
class PageSpool;
class Thumbnails;

// The preview window: the pages as they print, one at a time, with zoom, page navigation, find,
// page thumbnails, print and PDF export. Pages show as soon as they are laid out; print and export
// wait for the last one. Its keys work wherever the focus is in it, except in the find box.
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
    // A fixed zoom (1.0: the paper at its real size).
    void setZoom(double zoom);
    // The zoom that follows the window: the page's width, or the whole page, in view.
    enum class Fit { None, Width, Page };
    void setFit(Fit fit);
    Fit fit() const { return m_fit; }
    void zoomIn();  // to the next step of the zoom box
    void zoomOut();

    // Finds the text (accents and letter case ignored) after the match shown, or before it, over
    // every page laid out so far and around; shows its page with the match in view.
    bool find(const QString& text, bool backwards = false);
    // The match shown: its page and its place there (layout units).
    struct Match
    {
        int page = -1;
        QRectF rect;
    };
    std::optional<Match> match() const;
    // Where the match is on screen, in the page area's visible part's coordinates (null without one).
    QRect matchInView() const;

    void setThumbnailsShown(bool shown);
    bool thumbnailsShown() const;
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Found
    {
        QString needle; // folded
        int page, text, position; // in the folded text
        QRectF rect;
    };
    void updateControls();
    void applyFit();
    void showZoom();
    void pageDown();
    void pageUp();
    void openFind();
    void closeFind();
    void findFromBar(bool backwards);
    void addShortcuts();

    Definition m_definition;
    std::unique_ptr<PageSpool> m_spool;
    QWidget* m_pageView;
    QScrollArea* m_scroll;
    QLabel* m_pageLabel;
    QComboBox* m_zoomBox;
    QToolButton *m_first, *m_previous, *m_next, *m_last, *m_thumbButton, *m_print, *m_pdf, *m_export;
    QWidget* m_findBar;
    QLineEdit* m_findEdit;
    QLabel* m_findStatus;
    QListView* m_thumbs;
    Thumbnails* m_thumbModel;
    Exporter m_exporter;
    std::optional<Found> m_match;
    int m_page = 0;
    double m_zoom = 1.0;
    Fit m_fit = Fit::None;
    bool m_running = false;
    bool m_closeRequested = false;
};
} // namespace Report
