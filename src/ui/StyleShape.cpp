/*
 * Paints a rounded shape as stacked layers, all clipped to one path that is built once per paint.
 * paint() gets that path from outline() and passes it to paintSheen(), while paintRim() asks
 * outline() for a second, inset path to stroke. Both helpers draw in the item's own coordinates
 * and rely on the clip and full opacity that paint() sets up before calling them.
 */
#include "ui/StyleShape.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

StyleShape::StyleShape(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

QPainterPath StyleShape::outline(const QRectF &rect, qreal radius, qreal inset)
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    // An inset that uses up the rectangle gives an empty path. Past this check `capsule` is above
    // zero, so the clamp below has a valid range.
    if (r.width() <= 0 || r.height() <= 0)
        return path;
    const qreal capsule = std::min(r.width(), r.height()) / 2;
    // The radius shrinks with the inset to keep both curves concentric. For 100 by 40 inset by 1,
    // a radius of 12 becomes 11 and a capsule gets 38 / 2 = 19.
    const qreal rr = radius < 0 ? capsule : std::clamp(radius - inset, 0.0, capsule);
    path.addRoundedRect(r, rr, rr);
    return path;
}

void StyleShape::paint(QPainter *p)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    p->setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath shape = outline(box, m_radius);
    p->save();
    p->setClipPath(shape);

    // Base.
    if (m_fillStart.isValid() && (m_fillStart.alpha() > 0 || (m_fillEnd.isValid() && m_fillEnd.alpha() > 0))) {
        p->setOpacity(m_fillOpacity);
        if (m_fillEnd.isValid()) {
            QLinearGradient g(QPointF(m_fillStartPoint.x() * box.width(), m_fillStartPoint.y() * box.height()),
                              QPointF(m_fillEndPoint.x() * box.width(), m_fillEndPoint.y() * box.height()));
            g.setColorAt(0, m_fillStart);
            g.setColorAt(1, m_fillEnd);
            p->fillPath(shape, g);
        } else {
            p->fillPath(shape, m_fillStart);
        }
        // The fill opacity belongs to the base alone; left in place it would also fade the sheen,
        // rim and veil.
        p->setOpacity(1);
    }

    if (!m_sheenOverRim)
        paintSheen(p, shape);
    paintRim(p);
    if (m_sheenOverRim)
        paintSheen(p, shape);

    if (m_veilColor.isValid() && m_veilColor.alpha() > 0)
        p->fillPath(shape, m_veilColor);
    p->restore();
}

void StyleShape::paintSheen(QPainter *p, const QPainterPath &shape)
{
    if (!m_sheenColor.isValid() || m_sheenColor.alpha() == 0)
        return;
    QColor clear = m_sheenColor;
    clear.setAlpha(0);
    // At least one point long, so the gradient keeps two distinct ends when the height or
    // `sheenEnd` is 0.
    QLinearGradient g(QPointF(0, 0), QPointF(0, std::max<qreal>(1, m_sheenEnd * height())));
    g.setColorAt(0, m_sheenColor);
    g.setColorAt(1, clear);
    if (m_sheenAdditive) {
        // Lighter: the sheen is added to what lies beneath (premultiplied sum).
        p->save();
        p->setCompositionMode(QPainter::CompositionMode_Plus);
        p->fillPath(shape, g);
        p->restore();
    } else {
        p->fillPath(shape, g);
    }
}

void StyleShape::paintRim(QPainter *p)
{
    if (m_rimWidth <= 0)
        return;
    // A stroke straddles its path, so insetting by half the width puts its outer edge on the
    // shape's edge: a rim of 2 runs 1 point inside and covers 0 to 2.
    const QPainterPath rim = outline(QRectF(0, 0, width(), height()), m_radius, m_rimWidth / 2);
    QLinearGradient g(QPointF(0, 0), QPointF(0, height()));
    g.setColorAt(0, m_rimTop);
    g.setColorAt(1, m_rimBottom);
    QPen pen(QBrush(g), m_rimWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p->strokePath(rim, pen);
}
