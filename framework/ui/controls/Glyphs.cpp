/*
 * Paints the button images in code as 16 by 16 pixel line drawings. The icon functions hand a
 * painting callback to icon(), which runs it through draw() once in blue for the normal state and
 * once in gray for the disabled one, so both states share one shape. The magnifier bypasses icon()
 * and is returned as a plain pixmap.
 */
#include "Glyphs.h"

#include <QPainter>
#include <functional>

namespace {
constexpr int kSide = 16;

QPixmap draw(const QColor& ink, const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(kSide, kSide);
    // A new pixmap's content is undefined until it is filled, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.5));
    paint(p);
    return pixmap;
}

QIcon icon(const std::function<void(QPainter&)>& paint)
{
    QIcon result;
    result.addPixmap(draw(QColor(0x20, 0x40, 0x80), paint), QIcon::Normal);
    result.addPixmap(draw(Qt::gray, paint), QIcon::Disabled);
    return result;
}

void magnifier(QPainter& p)
{
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.drawLine(QPointF(9, 9), QPointF(14, 14));
}
} // namespace

namespace Glyphs {

QPixmap search()
{
    // 32 by 16 pixels: the blue image covers x 0 to 15, the gray one x 16 to 31.
    QPixmap both(2 * kSide, kSide);
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawPixmap(0, 0, draw(QColor(0x20, 0x40, 0x80), magnifier));
    p.drawPixmap(kSide, 0, draw(Qt::gray, magnifier));
    return both;
}

QIcon calendar()
{
    return icon([](QPainter& p) {
        p.drawRect(QRectF(2, 3, 12, 11));
        p.drawLine(QPointF(2, 6), QPointF(14, 6));
        // Dots at x 4, 7 and 10 on rows y 8 and 11, six in all.
        for (int x = 4; x <= 11; x += 3)
            for (int y = 8; y <= 11; y += 3)
                p.drawPoint(QPointF(x, y));
    });
}

QIcon print()
{
    return icon([](QPainter& p) {
        p.drawRect(QRectF(4, 1.5, 8, 4));
        p.drawRect(QRectF(1.5, 5.5, 13, 6));
        p.drawRect(QRectF(4, 9.5, 8, 5));
    });
}

QIcon preview()
{
    return icon([](QPainter& p) {
        p.drawRect(QRectF(1.5, 1.5, 9, 12));
        p.drawEllipse(QRectF(6, 6, 6, 6));
        p.drawLine(QPointF(11, 11), QPointF(14.5, 14.5));
    });
}

QIcon saveAs()
{
    return icon([](QPainter& p) {
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.drawRect(QRectF(4, 9, 8, 5.5));
    });
}

QIcon editReport()
{
    return icon([](QPainter& p) {
        p.drawRect(QRectF(1.5, 1.5, 9, 12));
        p.drawLine(QPointF(7, 12), QPointF(14, 5));
        p.drawLine(QPointF(3.5, 5), QPointF(8, 5));
    });
}

} // namespace Glyphs
