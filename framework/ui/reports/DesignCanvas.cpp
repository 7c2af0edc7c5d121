/*
 * Shows a report definition as an editable page and turns mouse, keys and drops into signals,
 * leaving the definition's own change to whoever listens. show() takes a copy of the definition,
 * stacks its bands, and builds graphics that are thrown away at the next show(). Graphics track a
 * drag by themselves, then the canvas converts layout units to tenths of a millimetre and emits
 * the result. Mouse and drop edits are emitted from a zero timer, because a listener may call
 * show() and delete the graphic still handling the event. While m_rebuilding is set, selection
 * changes made by the code are not reported.
 */
#include "DesignCanvas.h"
#include "core/DateTime.h"
#include "reports/ReportEngine.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QGraphicsItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <cmath>

namespace Report {
namespace {
// Scene coordinates are layout units; multiply millimetres by this to enter the scene, divide by
// it to leave. Item positions in the definition are millimetres from the band's top left corner.
constexpr double kMm = kUnitsPerMm;
constexpr double kNameColumn = 30 * kMm; // the bands' names, left of the paper
constexpr double kAround = 8 * kMm;      // grey around the paper
constexpr int kRuler = 20;               // pixels

// Rounds to the precision in which edits are reported: 12.34 becomes 12.3 and 12.37 becomes 12.4.
double tenth(double mm)
{
    return std::round(mm * 10) / 10;
}

// What an item shows on the canvas: its text, a field's value in the sample row or its name in brackets.
QString shownText(const Item& i, const QSqlRecord& sample)
{
    switch (i.type) {
    case ItemType::Text:
        return i.text;
    case ItemType::Field: {
        const int c = sample.indexOf(i.name);
        // A column that the sample row lacks, or that is null there, falls back to the name in
        // brackets. The item's own text stays in front in both cases.
        return i.text + (c >= 0 && !sample.isNull(c) ? formattedValue(sample.value(c), i.format) : u'[' + i.name + u']');
    }
    case ItemType::Parameter:
        return i.text + QStringLiteral("[:%1]").arg(i.name);
    case ItemType::PageNumber:
        return i.text + QStringLiteral("1");
    case ItemType::PageOfPages:
        return pageOfPages(i.text, 1, 1);
    case ItemType::Date:
        return i.text + DateTime::locale().toString(QDate::currentDate(),
                                                    i.format.isEmpty() ? DateTime::shortDateFormat() : i.format);
    case ItemType::Count:
        return i.text + QStringLiteral("[contagem]");
    case ItemType::Sum:
        return i.text + QStringLiteral("[soma de %1]").arg(i.name);
    case ItemType::Line:
    case ItemType::Box:
        break;
    }
    return {};
}

// Dividing a number of pixels by this gives scene units, which keeps handles and tolerances the
// same size on screen at any zoom: 6 pixels at scale 0.5 are 12 units. Without a view it is 1.0,
// so callers can divide by it.
double viewScale(const QGraphicsItem* item)
{
    const auto views = item->scene() ? item->scene()->views() : QList<QGraphicsView*>();
    return views.isEmpty() ? 1.0 : views.first()->transform().m11();
}

// One item of a band, drawn as it prints; selected, it shows handles to resize it by its right and
// bottom edges.
class ItemGraphic final : public QGraphicsItem
{
public:
    enum Edge { None = 0, Right = 1, Bottom = 2 };

    // The position is set before ItemSendsGeometryChanges and before the item has a scene, so
    // itemChange does not snap it: an item off the grid is shown exactly where the definition puts
    // it.
    ItemGraphic(DesignCanvas& canvas, ItemRef ref, const Item& item, const QPointF& at)
        : m_canvas(canvas), m_ref(ref), m_item(item), m_size(item.width * kMm, item.height * kMm), m_origin(at)
    {
        setPos(at);
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
    }
    ItemRef ref() const { return m_ref; }
    QPointF origin() const { return m_origin; }

    // Depends on m_size and on the selection, so whatever changes either must call
    // prepareGeometryChange() first, or the scene keeps looking for the item in its old area.
    QRectF boundingRect() const override
    {
        // Selected, its handles stick out; a line is taken a few pixels either side of it.
        const double grip = (isSelected() ? 6 : m_item.type == ItemType::Line ? 2 : 0.5) / viewScale(this);
        return QRectF(QPointF(0, 0), m_size).adjusted(-grip, -grip, grip, grip);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF r(QPointF(0, 0), m_size);
        const Definition& d = m_canvas.definition();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_item.type == ItemType::Line || m_item.type == ItemType::Box) {
            painter->setPen(QPen(Qt::black, m_item.lineWidth * kMm));
            painter->setBrush(Qt::NoBrush);
            if (m_item.type == ItemType::Line)
                painter->drawLine(r.topLeft(), r.bottomRight());
            else
                painter->drawRect(r);
        } else {
            // Every box shows faintly, so that an item with no text yet can be found and taken.
            painter->setPen(QPen(QColor(190, 200, 215), 0, Qt::DotLine));
            painter->drawRect(r);
            const QFont font = itemFont(d, m_item);
            const QString text = shownText(m_item, m_canvas.sample());
            painter->setFont(font);
            painter->setPen(m_item.type == ItemType::Text ? Qt::black : QColor(0, 60, 140));
            const QFontMetricsF metrics(font);
            // Only a fixed text at least two lines high is wrapped. Everything else goes on one
            // line, at the baseline and with the text that placeLine gives.
            if (m_item.type == ItemType::Text && r.height() >= 2 * metrics.height())
                painter->drawText(r, static_cast<int>(m_item.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop |
                                         Qt::TextWordWrap,
                                  text);
            else {
                const PlacedLine line = placeLine(font, r, static_cast<int>(m_item.alignment), text);
                painter->drawText(line.baseline, line.shown);
            }
        }
        if (!isSelected())
            return;
        // One screen pixel in scene units; the frame and the handles are measured in it, so they
        // do not grow with the zoom.
        const double px = 1 / viewScale(this);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(0, 110, 230), 1.5 * px, Qt::DashLine));
        painter->drawRect(r);
        const double h = 3 * px;
        painter->setPen(QPen(QColor(0, 80, 200), px));
        painter->setBrush(Qt::white);
        for (const QPointF& c : {QPointF(r.right(), r.center().y()), QPointF(r.center().x(), r.bottom()), r.bottomRight()})
            painter->drawRect(QRectF(c - QPointF(h, h), QSizeF(2 * h, 2 * h)));
    }

protected:
    // Returns Right, Bottom, both bits together for the corner, or None. An unselected item has no
    // handles, so a press on its edge moves it. A line offers only its right edge.
    int edgeAt(const QPointF& p) const
    {
        if (!isSelected())
            return None;
        const double tolerance = 5 / viewScale(this);
        int edge = None;
        if (std::abs(p.x() - m_size.width()) <= tolerance && p.y() >= -tolerance && p.y() <= m_size.height() + tolerance)
            edge |= Right;
        if (std::abs(p.y() - m_size.height()) <= tolerance && p.x() >= -tolerance && p.x() <= m_size.width() + tolerance &&
            m_item.type != ItemType::Line)
            edge |= Bottom;
        return edge;
    }

    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override
    {
        const int edge = edgeAt(event->pos());
        setCursor(edge == (Right | Bottom) ? Qt::SizeFDiagCursor
                  : edge == Right          ? Qt::SizeHorCursor
                  : edge == Bottom         ? Qt::SizeVerCursor
                                           : Qt::SizeAllCursor);
    }

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        // Must come before the base handler: that one may change the selection, and
        // selectionFromScene then keeps this item as the anchor instead of taking the first of the
        // selection.
        m_canvas.pressed(m_ref);
        m_resizing = event->button() == Qt::LeftButton ? edgeAt(event->pos()) : None;
        m_pressedAt = event->pos();
        m_sizeAtPress = m_size;
        // The base handler is left out, so the item does not start to move and the selection stays
        // as it was while an edge is dragged.
        if (m_resizing) {
            event->accept();
            return;
        }
        QGraphicsItem::mousePressEvent(event);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (!m_resizing) {
            QGraphicsItem::mouseMoveEvent(event);
            return;
        }
        // Has to run before m_size changes, since boundingRect() is computed from it.
        prepareGeometryChange();
        const double least = 0.5 * kMm;
        // By whole steps of the grid from the size it had, as a move goes.
        const QPointF delta = event->pos() - m_pressedAt;
        // Measured from the size at the press, not from the last step, so rounding does not add
        // up. With a 5 mm grid, a 20 mm width dragged by 7 mm snaps the 7 to 5 and becomes 25 mm;
        // it cannot fall below half a millimetre.
        if (m_resizing & Right)
            m_size.setWidth(std::max(least, m_sizeAtPress.width() + m_canvas.snapped(delta.x())));
        if (m_resizing & Bottom)
            m_size.setHeight(std::max(least, m_sizeAtPress.height() + m_canvas.snapped(delta.y())));
        update();
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        // Reads the state and clears it in one step, so the next drag starts clean. The base
        // handler never saw the press of a resize and is not given its release either.
        if (std::exchange(m_resizing, None)) {
            m_canvas.resizeEnded(m_ref, m_size);
            return;
        }
        QGraphicsItem::mouseReleaseEvent(event);
    }

    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        // A move by mouse goes by whole steps of the grid, so items keep their places relative to each other.
        if (change == ItemPositionChange && scene()) {
            // Qt uses the returned point in place of the proposed one. With a 5 mm grid, an item
            // at 12 mm dragged by 6 mm lands on 17, not on 15: the distance is snapped, not the
            // position.
            const QPointF delta = value.toPointF() - m_origin;
            return m_origin + QPointF(m_canvas.snapped(delta.x()), m_canvas.snapped(delta.y()));
        }
        if (change == ItemSelectedChange)
            prepareGeometryChange(); // the handles come or go
        return QGraphicsItem::itemChange(change, value);
    }

private:
    DesignCanvas& m_canvas;
    ItemRef m_ref;
    // A copy, so painting does not depend on the canvas's definition keeping its items in place.
    Item m_item;
    QSizeF m_size; // layout units
    // Where the definition puts the item. It stays fixed during a drag: snapping counts from it,
    // and the canvas finds moved items by comparing it with pos().
    QPointF m_origin;
    // In the item's own coordinates, which hold still during a resize because only the size
    // changes.
    QPointF m_pressedAt;
    QSizeF m_sizeAtPress;
    int m_resizing = None;
};

// A band's strip on the paper: its name beside it, its grid, its bottom edge as a dashed line.
class BandGraphic final : public QGraphicsItem
{
public:
    // The graphic stays at position zero, so its rectangle is in scene coordinates. It lies below
    // the items and can be neither selected nor moved, which leaves clicks on bare paper to the
    // canvas.
    BandGraphic(DesignCanvas& canvas, int band, const QRectF& rect, const QString& name)
        : m_canvas(canvas), m_band(band), m_rect(rect), m_name(name)
    {
        setZValue(-2);
    }
    QRectF boundingRect() const override { return m_rect.adjusted(-kNameColumn, 0, 0, 0); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool current = m_canvas.currentBand() == m_band;
        if (current)
            painter->fillRect(m_rect, QColor(255, 250, 225));
        const double px = 1 / viewScale(this);
        // The grid, where its steps are far enough apart to be seen.
        const double step = m_canvas.grid() * kMm;
        // At 2 pixels per millimetre a 5 mm grid has its dots 10 pixels apart and is drawn; a 1 mm
        // grid, at 2 pixels, is not.
        if (m_canvas.snaps() && step * viewScale(this) >= 6) {
            painter->setPen(QPen(QColor(170, 180, 200), 1.5 * px));
            // The dots start at the band's own corner. The 0.01 keeps the last row and column when
            // the repeated additions end a trace beyond the edge.
            for (double y = m_rect.top(); y <= m_rect.bottom() + 0.01; y += step)
                for (double x = m_rect.left(); x <= m_rect.right() + 0.01; x += step)
                    painter->drawPoint(QPointF(x, y));
        }
        painter->setPen(QPen(QColor(90, 120, 170), px, Qt::DashLine));
        painter->drawLine(m_rect.bottomLeft(), m_rect.bottomRight());
        QFont font(QStringLiteral("DejaVu Sans"));
        // Scene units, not screen pixels: the painter is scaled, so the name grows and shrinks
        // with the page.
        font.setPixelSize(60);
        painter->setFont(font);
        painter->setPen(current ? QColor(0, 50, 130) : QColor(60, 60, 60));
        const QRectF label(m_rect.left() - kNameColumn - kAround + 2 * kMm, m_rect.top(), kNameColumn + kAround - 4 * kMm,
                           std::max(m_rect.height(), 6 * kMm));
        painter->drawText(label, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, m_name);
    }

private:
    DesignCanvas& m_canvas;
    int m_band;
    QRectF m_rect;
    QString m_name;
};

// The bottom edge of a band, dragged up or down to change its height.
class BandEdge final : public QGraphicsRectItem
{
public:
    // The item's y position is the band's bottom edge, and its rectangle is a 1 mm strip centred
    // on it. The band's top is kept as the limit for dragging up.
    BandEdge(DesignCanvas& canvas, int band, double left, double width, double bottom, double top)
        : m_canvas(canvas), m_band(band), m_bottom(bottom), m_top(top)
    {
        setRect(left, -0.5 * kMm, width, 1.0 * kMm);
        setPos(0, bottom);
        setPen(Qt::NoPen);
        setBrush(Qt::transparent);
        setZValue(1); // above the items that touch the edge: thin, so they are still taken above and below it
        setCursor(Qt::SizeVerCursor);
        setFlags(ItemIsMovable | ItemSendsGeometryChanges);
        setToolTip(QStringLiteral("Arraste para mudar a altura da faixa"));
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        if (change == ItemPositionChange && scene()) {
            // Snaps the distance dragged: with a 5 mm grid, an edge at 40 mm pulled down by 7 mm
            // stops at 45. The returned x of zero keeps the movement vertical, and the limit at
            // m_top keeps the height from going negative.
            const double y = m_bottom + m_canvas.snapped(value.toPointF().y() - m_bottom);
            return QPointF(0, std::max(m_top, y));
        }
        return QGraphicsRectItem::itemChange(change, value);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        QGraphicsRectItem::mouseReleaseEvent(event);
        // A plain click on the edge, or a drag that snapped back to its start, reports no change.
        if (std::abs(pos().y() - m_bottom) > 0.01)
            m_canvas.bandEdgeMoved(m_band, pos().y());
    }

private:
    DesignCanvas& m_canvas;
    int m_band;
    double m_bottom, m_top;
};
} // namespace

// A drag source must store the column's name under this type as UTF-8, which is how dropEvent
// reads it.
QString DesignCanvas::fieldMimeType()
{
    return QStringLiteral("application/x-suprimentos-campo");
}

DesignCanvas::DesignCanvas(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("gvwPagina"));
    setAccessibleName(QStringLiteral("Página do relatório"));
    setScene(&m_scene);
    setDragMode(RubberBandDrag);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // The rulers are drawn over the view: it is drawn whole, never scrolled as pixels.
    setViewportUpdateMode(FullViewportUpdate);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setTransformationAnchor(AnchorUnderMouse);
    connect(&m_scene, &QGraphicsScene::selectionChanged, this, &DesignCanvas::selectionFromScene);
    setZoom(1.0);
    // After setZoom, which turns the fit off.
    m_fit = true;
}

// Members are destroyed after this body. A selected item going away then could make the scene
// signal a canvas that is already partly gone.
DesignCanvas::~DesignCanvas()
{
    // The scene's items go with it, and say nothing more.
    m_scene.disconnect(this);
    m_rebuilding = true;
}

// Builds the whole scene anew, so pointers to earlier graphics are invalid afterwards; only an
// ItemRef, band and item index, can be carried over. References in `selected` that match no item
// select nothing.
void DesignCanvas::show(const Definition& definition, const QStringList& bandNames,
                        const std::vector<ItemRef>& selected, int currentBand)
{
    m_rebuilding = true;
    m_def = definition;
    m_bandNames = bandNames;
    m_currentBand = currentBand;
    m_scene.clear();
    const QSizeF paper = pageSizeInUnits(m_def);
    const double left = m_def.margins.left() * kMm;
    const double width = paper.width() - (m_def.margins.left() + m_def.margins.right()) * kMm;
    // Stacked as on paper from the top margin; the page footer at the foot of the page when there is room.
    m_bandTops.assign(m_def.bands.size(), 0);
    double y = m_def.margins.top() * kMm;
    for (size_t b = 0; b < m_def.bands.size(); ++b) {
        // Only a footer that is the last band is pushed down. On 297 mm paper with a 10 mm margin,
        // a 15 mm footer starts at 272; if the bands above end at 280, it follows them there
        // instead.
        if (m_def.bands[b].type == BandType::PageFooter && b + 1 == m_def.bands.size())
            y = std::max(y, paper.height() - (m_def.margins.bottom() + m_def.bands[b].height) * kMm);
        m_bandTops[b] = y;
        y += m_def.bands[b].height * kMm;
    }
    // Bands that together are taller than the paper run past its foot and must still be reachable
    // by scrolling.
    const double bottom = std::max(y, paper.height());
    m_scene.setSceneRect(QRectF(-kNameColumn - kAround, -kAround, paper.width() + kNameColumn + 2 * kAround,
                                bottom + 2 * kAround));
    for (size_t b = 0; b < m_def.bands.size(); ++b) {
        const Band& band = m_def.bands[b];
        const QRectF rect(left, m_bandTops[b], width, band.height * kMm);
        // The scene owns what is added to it and deletes it at the next clear().
        m_scene.addItem(new BandGraphic(*this, int(b), rect, b < size_t(bandNames.size()) ? bandNames[qsizetype(b)] : QString()));
        m_scene.addItem(new BandEdge(*this, int(b), left, width, rect.bottom(), rect.top()));
        for (size_t i = 0; i < band.items.size(); ++i) {
            const Item& item = band.items[i];
            auto* g = new ItemGraphic(*this, {int(b), int(i)}, item,
                                      QPointF(left + item.x * kMm, m_bandTops[b] + item.y * kMm));
            m_scene.addItem(g);
            g->setSelected(std::find(selected.begin(), selected.end(), g->ref()) != selected.end());
        }
    }
    // The anchor survives a redraw while it is still selected; otherwise the first of the
    // selection takes over.
    if (std::find(selected.begin(), selected.end(), m_anchor) == selected.end())
        m_anchor = selected.empty() ? ItemRef{} : selected.front();
    m_rebuilding = false;
    // Needs the new scene rectangle, since the paper's width may have changed.
    if (m_fit)
        fitWidth();
    viewport()->update();
}

// Graphics read the sample each time they paint, so a repaint is enough and the scene need not be
// rebuilt.
void DesignCanvas::setSample(const QSqlRecord& row)
{
    m_sample = row;
    m_scene.update();
}

std::vector<ItemRef> DesignCanvas::selection() const
{
    std::vector<ItemRef> refs;
    for (QGraphicsItem* g : m_scene.selectedItems())
        if (auto* item = dynamic_cast<ItemGraphic*>(g))
            refs.push_back(item->ref());
    // Qt gives selected items in no particular order; sorted, the list is by ItemRef whatever the
    // order of clicks.
    std::sort(refs.begin(), refs.end());
    return refs;
}

// Selects on behalf of the caller and emits no selectionMade, so a list that follows the canvas
// can call it without being called back.
void DesignCanvas::select(const std::vector<ItemRef>& items, ItemRef anchor)
{
    m_rebuilding = true;
    QGraphicsItem* first = nullptr;
    for (QGraphicsItem* g : m_scene.items())
        if (auto* item = dynamic_cast<ItemGraphic*>(g)) {
            const bool on = std::find(items.begin(), items.end(), item->ref()) != items.end();
            item->setSelected(on);
            if (on && (!first || item->ref() == anchor))
                first = item;
        }
    // A given anchor wins, then the first item of the list. The current band follows the anchor,
    // and stays as it was when there is none.
    m_anchor = items.empty() ? ItemRef{} : anchor.band >= 0 ? anchor : items.front();
    if (m_anchor.band >= 0)
        m_currentBand = m_anchor.band;
    m_rebuilding = false;
    if (first)
        ensureVisible(first, 20, 20);
    m_scene.update();
}

// Runs for selections made by the user. Keeps the anchor set by pressed() if it is among the
// selected items, and leaves the current band alone when the selection becomes empty.
void DesignCanvas::selectionFromScene()
{
    if (m_rebuilding)
        return;
    const std::vector<ItemRef> refs = selection();
    if (std::find(refs.begin(), refs.end(), m_anchor) == refs.end())
        m_anchor = refs.empty() ? ItemRef{} : refs.front();
    if (m_anchor.band >= 0)
        m_currentBand = m_anchor.band;
    m_scene.update();
    emit selectionMade();
}

void DesignCanvas::pressed(ItemRef item)
{
    m_anchor = item;
    m_currentBand = item.band;
    m_scene.update();
}

void DesignCanvas::fitWidth()
{
    const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    const double units = m_scene.sceneRect().width();
    const int room = viewport()->width() - 4;
    // The factor 720 / dpi cancels the one in setZoom, leaving a scale of room / units. With 7200
    // units, 960 pixels and 96 dpi the zoom is 1.0, and setZoom's scale of 96 / 720 fills exactly
    // 960 pixels. A view not yet wide enough gets 1.0.
    setZoom(units > 0 && room > 50 ? room / units * 720.0 / dpi : 1.0);
    m_fit = true;
}

void DesignCanvas::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (m_fit)
        fitWidth();
}

// At zoom 1.0, 720 layout units take one logical inch of the screen. Any call ends the automatic
// fit, so fitWidth has to set m_fit again afterwards.
void DesignCanvas::setZoom(double zoom)
{
    m_fit = false;
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    const double s = m_zoom * dpi / 720.0;
    setTransform(QTransform::fromScale(s, s));
    viewport()->update();
}

void DesignCanvas::setGrid(double millimetres)
{
    // The lower limit also protects snapped(), which divides by the step, and the loops that draw
    // the grid, which advance by it.
    m_grid = std::clamp(millimetres, 0.5, 20.0);
    m_scene.update();
}

void DesignCanvas::setSnap(bool snap)
{
    m_snap = snap;
    m_scene.update();
}

double DesignCanvas::snapped(double units) const
{
    if (!m_snap)
        return std::round(units / kMm * 10) / 10 * kMm; // tenths of a millimetre, as the file keeps them
    const double step = m_grid * kMm;
    // With a 5 mm grid, 7 mm gives 5 and 8 mm gives 10. Halves round away from zero, so dragging
    // left and right behaves alike.
    return std::round(units / step) * step;
}

double DesignCanvas::bandTop(int band) const
{
    return band >= 0 && size_t(band) < m_bandTops.size() ? m_bandTops[size_t(band)] : 0;
}

QRectF DesignCanvas::bandRect(int band) const
{
    if (band < 0 || size_t(band) >= m_def.bands.size())
        return {};
    const QSizeF paper = pageSizeInUnits(m_def);
    return QRectF(m_def.margins.left() * kMm, bandTop(band),
                  paper.width() - (m_def.margins.left() + m_def.margins.right()) * kMm,
                  m_def.bands[size_t(band)].height * kMm);
}

// Taken from the definition, not from the graphics: during a drag it still gives the place before
// it. An index out of range gives an empty rectangle.
QRectF DesignCanvas::itemRect(ItemRef ref) const
{
    if (ref.band < 0 || size_t(ref.band) >= m_def.bands.size() || ref.item < 0 ||
        size_t(ref.item) >= m_def.bands[size_t(ref.band)].items.size())
        return {};
    const Item& i = m_def.bands[size_t(ref.band)].items[size_t(ref.item)];
    return QRectF(m_def.margins.left() * kMm + i.x * kMm, bandTop(ref.band) + i.y * kMm, i.width * kMm, i.height * kMm);
}

// A point exactly on a shared edge belongs to the band that starts there. Above the bands, below
// them, or in the gap over a footer pushed down, the result is -1.
int DesignCanvas::bandAt(double sceneY) const
{
    for (size_t b = 0; b < m_def.bands.size(); ++b)
        if (sceneY >= m_bandTops[b] - 0.01 && sceneY < m_bandTops[b] + m_def.bands[b].height * kMm)
            return int(b);
    return -1;
}

// Captures values, not the graphic, which may be gone when the timer fires. With the canvas as the
// timer's context, nothing is called once the canvas itself is destroyed.
void DesignCanvas::resizeEnded(ItemRef item, const QSizeF& units)
{
    // After the mouse's own handling: the change draws the canvas anew.
    QTimer::singleShot(0, this, [this, item, units] {
        emit itemResized(item, tenth(units.width() / kMm), tenth(units.height() / kMm));
    });
}

void DesignCanvas::bandEdgeMoved(int band, double bottomUnits)
{
    // Worked out now, while the band tops still match what was dragged: a band from 30 mm whose
    // edge is left at 47.26 gets 17.3.
    const double height = tenth((bottomUnits - bandTop(band)) / kMm);
    QTimer::singleShot(0, this, [this, band, height] { emit bandResized(band, std::max(0.0, height)); });
}

void DesignCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = mapToScene(event->position().toPoint());
    const int band = bandAt(at.y());
    QGraphicsItem* hit = itemAt(event->position().toPoint());
    // Set before the base handler, which may clear the selection and so emit selectionMade; a
    // listener must already find the new band then.
    if (band >= 0 && !dynamic_cast<ItemGraphic*>(hit) && !dynamic_cast<BandEdge*>(hit)) {
        m_currentBand = band;
        m_anchor = {};
    }
    QGraphicsView::mousePressEvent(event);
    // When nothing was selected before, the scene sees no change and stays silent, so the choice
    // of a band is announced here.
    if (band >= 0 && m_scene.selectedItems().isEmpty()) {
        m_scene.update();
        emit selectionMade(); // a band chosen by a click on it
    }
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    std::vector<Move> moves;
    for (QGraphicsItem* g : m_scene.items()) {
        auto* item = dynamic_cast<ItemGraphic*>(g);
        if (!item || (item->pos() - item->origin()).manhattanLength() < 0.01)
            continue;
        // An item taken into another band goes to it.
        int band = bandAt(item->pos().y() + 0.01);
        // Let go outside every band, the item stays in its own, with its position counted from
        // that band's top.
        if (band < 0)
            band = item->ref().band;
        // With a left margin of 15 mm and bands starting at 10 and 30, an item left at x 40, y 34
        // goes to the second band at 25, 4. Its top edge decides the band.
        moves.push_back({item->ref(), band, tenth((item->pos().x() - m_def.margins.left() * kMm) / kMm),
                         tenth((item->pos().y() - bandTop(band)) / kMm)});
    }
    if (moves.empty())
        return;
    // The scene lists its items by stacking, so they are sorted to give listeners the order of the
    // definition.
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.item < b.item; });
    QTimer::singleShot(0, this, [this, moves] { emit itemsMoved(moves); });
}

void DesignCanvas::keyPressEvent(QKeyEvent* event)
{
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    if (m_scene.selectedItems().isEmpty()) {
        QGraphicsView::keyPressEvent(event); // scrolls the page
        return;
    }
    // A move: a tenth (the finest the file keeps), Shift a millimetre, Ctrl a step of the grid. A resize (Alt)
    // goes by a millimetre, Shift a tenth: window managers take Alt+Shift and Alt+Ctrl with arrows for
    // themselves more often than Alt alone.
    const Qt::KeyboardModifiers m = event->modifiers();
    const bool resize = m & Qt::AltModifier;
    // Ctrl is tested first and wins over Shift, for a resize as well. Steps are in millimetres.
    const double step = m & Qt::ControlModifier ? m_grid
                        : m & Qt::ShiftModifier ? (resize ? 0.1 : 1.0)
                                                : (resize ? 1.0 : 0.1);
    // Nothing moves here; the listener changes the definition and shows it again.
    emit nudged(dx * step, dy * step, resize);
    event->accept();
}

void DesignCanvas::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // The two factors are reciprocal, so one notch in and one out return to the same zoom,
        // short of the limits in setZoom.
        setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void DesignCanvas::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    // The focus frame is part of drawForeground and appears only with a repaint.
    viewport()->update();
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // The band is not tested yet: refusing the entry would end the drag for the whole view, while
    // dragMoveEvent can refuse one place and accept the next.
    if (event->mimeData()->hasFormat(fieldMimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    const int band = bandAt(mapToScene(event->position().toPoint()).y());
    if (event->mimeData()->hasFormat(fieldMimeType()) && band >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dropEvent(QDropEvent* event)
{
    const QPointF at = mapToScene(event->position().toPoint());
    const int band = bandAt(at.y());
    const QString field = QString::fromUtf8(event->mimeData()->data(fieldMimeType()));
    // Any program may drop this type: only a column's name, as a query names it, becomes a field.
    static const QRegularExpression column(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,%1}$").arg(DefinitionLimits::kNameChars - 1));
    if (band < 0 || !column.match(field).hasMatch()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Counted from the band's corner, where the grid's dots start: with a 5 mm grid, a drop 12.4
    // mm from the left margin gives 10.0. A drop left of the margin becomes 0 when emitted.
    const double x = tenth(snapped(at.x() - m_def.margins.left() * kMm) / kMm);
    const double y = tenth(snapped(at.y() - bandTop(band)) / kMm);
    QTimer::singleShot(0, this, [this, band, field, x, y] { emit fieldDropped(band, field, std::max(0.0, x), std::max(0.0, y)); });
}

void DesignCanvas::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, QColor(150, 150, 155));
    const QRectF paper(QPointF(0, 0), pageSizeInUnits(m_def));
    // The paper's shadow, painted before the paper so that only its right and lower rim shows.
    painter->fillRect(paper.translated(1.5 * kMm, 1.5 * kMm), QColor(90, 90, 95));
    painter->fillRect(paper, Qt::white);
    const QRectF printable = paper.adjusted(m_def.margins.left() * kMm, m_def.margins.top() * kMm,
                                            -m_def.margins.right() * kMm, -m_def.margins.bottom() * kMm);
    painter->setPen(QPen(QColor(160, 190, 230), 0, Qt::DashLine));
    painter->drawRect(printable);
    // The names' column, left of the paper.
    painter->fillRect(QRectF(-kNameColumn - kAround, rect.top(), kNameColumn + kAround - 2 * kMm, rect.height()),
                      QColor(225, 228, 235));
}

void DesignCanvas::drawForeground(QPainter* painter, const QRectF&)
{
    // Rulers in millimetres from the paper's corner, along the top and the left of the view.
    painter->save();
    // From here on coordinates are pixels of the view, so the rulers stay at its edges while the
    // page scrolls and zooms beneath them.
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QRect view = viewport()->rect();
    const QColor back(240, 240, 236), ink(40, 40, 40);
    painter->fillRect(QRect(0, 0, view.width(), kRuler), back);
    painter->fillRect(QRect(0, 0, kRuler, view.height()), back);
    QFont font = this->font();
    font.setPixelSize(9);
    painter->setFont(font);
    painter->setPen(ink);
    const QSizeF paper = pageSizeInUnits(m_def);
    const double perMm = transform().m11() * kMm; // pixels
    // Marks every 1, 5 or 10 mm, so that they stay apart as the page shrinks.
    const int every = perMm >= 3 ? 1 : perMm >= 1 ? 5 : 10;
    const QPointF origin = mapFromScene(QPointF(0, 0));
    for (int mm = 0; mm <= int(paper.width() / kMm); mm += every) {
        const int x = int(std::lround(origin.x() + mm * perMm));
        if (x < kRuler || x > view.width())
            continue;
        const int length = mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3;
        painter->drawLine(x, kRuler - length, x, kRuler - 1);
        // Numbers need room: from 2 pixels per millimetre there is one every 10 mm, at least 20
        // pixels apart; below that, only every 50 mm.
        if (mm % 10 == 0 && (perMm >= 2 || mm % 50 == 0))
            painter->drawText(x + 2, 9, QString::number(mm));
    }
    for (int mm = 0; mm <= int(paper.height() / kMm); mm += every) {
        const int y = int(std::lround(origin.y() + mm * perMm));
        if (y < kRuler || y > view.height())
            continue;
        const int length = mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3;
        painter->drawLine(kRuler - length, y, kRuler - 1, y);
        if (mm % 10 == 0 && (perMm >= 2 || mm % 50 == 0))
            painter->drawText(1, y + 10, QString::number(mm));
    }
    // Painted after both rulers, to cover any number that reaches into the corner.
    painter->fillRect(QRect(0, 0, kRuler, kRuler), back);
    painter->drawText(QRect(0, 0, kRuler, kRuler), Qt::AlignCenter, QStringLiteral("mm"));
    painter->setPen(QColor(150, 150, 150));
    painter->drawLine(0, kRuler, view.width(), kRuler);
    painter->drawLine(kRuler, 0, kRuler, view.height());
    if (hasFocus()) { // where the keys go
        painter->setPen(QPen(palette().highlight().color(), 2));
        painter->drawRect(view.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}
} // namespace Report
