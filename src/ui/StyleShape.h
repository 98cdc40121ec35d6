#pragma once

#include <QColor>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickPaintedItem>

#include "ui/RepaintOnChange.h"

// The layers the shared styles draw in one rounded shape (a capsule by default),
// back to front: the base fill (solid or a linear gradient), the sheen (a vertical
// gradient from `sheenColor` at the top to clear at `sheenEnd` of the height, added
// to the base when `sheenAdditive`), the rim (an inner stroke with a vertical gradient
// from `rimTop` to `rimBottom`) and a veil (a flat fill). `sheenOverRim` puts the
// sheen in front of the rim. Points are relative: (0,0) top-left, (1,1) bottom-right.
// The item takes no pointer input.
class StyleShape : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    // Corner radius in points; a negative value makes a capsule.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor fillStart READ fillStart WRITE setFillStart NOTIFY changed)
    // Invalid (the default): a solid fill in `fillStart`.
    Q_PROPERTY(QColor fillEnd READ fillEnd WRITE setFillEnd NOTIFY changed)
    Q_PROPERTY(QPointF fillStartPoint READ fillStartPoint WRITE setFillStartPoint NOTIFY changed)
    Q_PROPERTY(QPointF fillEndPoint READ fillEndPoint WRITE setFillEndPoint NOTIFY changed)
    Q_PROPERTY(qreal fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY changed)
    Q_PROPERTY(QColor sheenColor READ sheenColor WRITE setSheenColor NOTIFY changed)
    Q_PROPERTY(qreal sheenEnd READ sheenEnd WRITE setSheenEnd NOTIFY changed)
    Q_PROPERTY(bool sheenAdditive READ sheenAdditive WRITE setSheenAdditive NOTIFY changed)
    Q_PROPERTY(bool sheenOverRim READ sheenOverRim WRITE setSheenOverRim NOTIFY changed)
    Q_PROPERTY(qreal rimWidth READ rimWidth WRITE setRimWidth NOTIFY changed)
    Q_PROPERTY(QColor rimTop READ rimTop WRITE setRimTop NOTIFY changed)
    Q_PROPERTY(QColor rimBottom READ rimBottom WRITE setRimBottom NOTIFY changed)
    Q_PROPERTY(QColor veilColor READ veilColor WRITE setVeilColor NOTIFY changed)

public:
    explicit StyleShape(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    qreal radius() const { return m_radius; }
    QColor fillStart() const { return m_fillStart; }
    QColor fillEnd() const { return m_fillEnd; }
    QPointF fillStartPoint() const { return m_fillStartPoint; }
    QPointF fillEndPoint() const { return m_fillEndPoint; }
    qreal fillOpacity() const { return m_fillOpacity; }
    QColor sheenColor() const { return m_sheenColor; }
    qreal sheenEnd() const { return m_sheenEnd; }
    bool sheenAdditive() const { return m_sheenAdditive; }
    bool sheenOverRim() const { return m_sheenOverRim; }
    qreal rimWidth() const { return m_rimWidth; }
    QColor rimTop() const { return m_rimTop; }
    QColor rimBottom() const { return m_rimBottom; }
    QColor veilColor() const { return m_veilColor; }

    void setRadius(qreal v) { assignAndRepaint(this, m_radius, v); }
    void setFillStart(const QColor &v) { assignAndRepaint(this, m_fillStart, v); }
    void setFillEnd(const QColor &v) { assignAndRepaint(this, m_fillEnd, v); }
    void setFillStartPoint(const QPointF &v) { assignAndRepaint(this, m_fillStartPoint, v); }
    void setFillEndPoint(const QPointF &v) { assignAndRepaint(this, m_fillEndPoint, v); }
    void setFillOpacity(qreal v) { assignAndRepaint(this, m_fillOpacity, v); }
    void setSheenColor(const QColor &v) { assignAndRepaint(this, m_sheenColor, v); }
    void setSheenEnd(qreal v) { assignAndRepaint(this, m_sheenEnd, v); }
    void setSheenAdditive(bool v) { assignAndRepaint(this, m_sheenAdditive, v); }
    void setSheenOverRim(bool v) { assignAndRepaint(this, m_sheenOverRim, v); }
    void setRimWidth(qreal v) { assignAndRepaint(this, m_rimWidth, v); }
    void setRimTop(const QColor &v) { assignAndRepaint(this, m_rimTop, v); }
    void setRimBottom(const QColor &v) { assignAndRepaint(this, m_rimBottom, v); }
    void setVeilColor(const QColor &v) { assignAndRepaint(this, m_veilColor, v); }

    // The shape's outline inset by `inset` points on every side.
    static QPainterPath outline(const QRectF &rect, qreal radius, qreal inset = 0);

Q_SIGNALS:
    void changed();

private:
    void paintSheen(QPainter *p, const QPainterPath &shape);
    void paintRim(QPainter *p);

    qreal m_radius = -1;
    QColor m_fillStart = Qt::transparent;
    QColor m_fillEnd;
    QPointF m_fillStartPoint{0.5, 0};
    QPointF m_fillEndPoint{0.5, 1};
    qreal m_fillOpacity = 1;
    QColor m_sheenColor = Qt::transparent;
    qreal m_sheenEnd = 1;
    bool m_sheenAdditive = false;
    bool m_sheenOverRim = false;
    qreal m_rimWidth = 0;
    QColor m_rimTop = Qt::transparent;
    QColor m_rimBottom = Qt::transparent;
    QColor m_veilColor = Qt::transparent;
};
