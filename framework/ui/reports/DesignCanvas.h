#pragma once
#include "FrameworkExport.h"
#include "reports/ReportDefinition.h"

#include <QGraphicsView>
#include <QSqlRecord>
#include <compare>
#include <vector>

namespace Report {

// An item of a definition by its place: the band's index, the item's index in it.
struct ItemRef
{
    int band = -1;
    int item = -1;
    auto operator<=>(const ItemRef&) const = default;
};

// The page of a definition as it prints, at its real size and margins: bands stacked as on paper with
// their names beside them, items drawn in their fonts, rulers in millimetres and a snap grid. Items are
// selected, moved and resized by mouse, moved by arrow keys; a band's height follows its bottom edge;
// a field dropped from the query's columns lands where it is dropped. The canvas changes nothing
// itself: it says what the user did, and the designer makes the change (and its undo step).
class FRAMEWORK_EXPORT DesignCanvas : public QGraphicsView
{
    Q_OBJECT
public:
    // The type a dragged column of the query carries: its name.
    static QString fieldMimeType();

    explicit DesignCanvas(QWidget* parent = nullptr);
    ~DesignCanvas() override;

    // Draws the definition anew (bandNames: what each band is called), with these items selected.
    void show(const Definition& definition, const QStringList& bandNames, const std::vector<ItemRef>& selected,
              int currentBand);
    // A row of the query: fields then show its values instead of their names.
    void setSample(const QSqlRecord& row);

    std::vector<ItemRef> selection() const; // in the definition's order
    // The item the others align to: the one clicked or chosen last.
    ItemRef anchor() const { return m_anchor; }
    int currentBand() const { return m_currentBand; }
    void select(const std::vector<ItemRef>& items, ItemRef anchor = {});

    double zoom() const { return m_zoom; } // 1: the paper at its real size
    void setZoom(double zoom);
    // The zoom that shows the paper's width and the bands' names, following the view's size.
    void fitWidth();
    bool fitsWidth() const { return m_fit; }
    double grid() const { return m_grid; } // millimetres
    void setGrid(double millimetres);
    bool snaps() const { return m_snap; }
    void setSnap(bool snap);

    // Where things are on the scene (layout units, the paper's corner at 0,0), for the view to map.
    QRectF itemRect(ItemRef item) const;
    QRectF bandRect(int band) const;

    // An item moved by mouse: to its band and place there (mm).
    struct Move
    {
        ItemRef item;
        int band;
        double x, y;
    };

signals:
    void selectionMade();
    void itemsMoved(const std::vector<Report::DesignCanvas::Move>& moves);
    void itemResized(Report::ItemRef item, double width, double height);
    void bandResized(int band, double height);
    // Arrow keys: move the selection (or, with Alt, resize it) by so many millimetres.
    void nudged(double dx, double dy, bool resize);
    void fieldDropped(int band, const QString& field, double x, double y);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // For the pieces drawn on it.
    double snapped(double units) const;
    const Definition& definition() const { return m_def; }
    const QSqlRecord& sample() const { return m_sample; }
    double bandTop(int band) const;
    void resizeEnded(ItemRef item, const QSizeF& units);
    void bandEdgeMoved(int band, double bottomUnits);
    void pressed(ItemRef item);

private:
    void selectionFromScene();
    void describe();
    int bandAt(double sceneY) const;

    QGraphicsScene m_scene;
    Definition m_def;
    QStringList m_bandNames;
    QSqlRecord m_sample;
    std::vector<double> m_bandTops; // layout units
    ItemRef m_anchor;
    int m_currentBand = -1;
    double m_zoom = 1.0;
    double m_grid = 2.5;
    bool m_snap = true;
    bool m_fit = true;
    bool m_rebuilding = false;
};
} // namespace Report
