#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>

#include "ui/RepaintOnChange.h"

// A small gauge's ring: a full-circle track in `trackColor` and, over it, an arc in
// `color` from 12 o'clock clockwise for the share `fraction` (0…1) with round caps,
// both `lineWidth` wide, centred on the circle inscribed in the item less half a line.
// Drawn into an image: a change of the arc redraws this item alone, in one frame.
class GaugeRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)

public:
    explicit GaugeRing(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    double fraction() const { return m_fraction; }
    QColor color() const { return m_color; }
    QColor trackColor() const { return m_track; }
    qreal lineWidth() const { return m_lineWidth; }
    void setFraction(double v);
    void setColor(const QColor &v) { assignAndRepaint(this, m_color, v); }
    void setTrackColor(const QColor &v) { assignAndRepaint(this, m_track, v); }
    void setLineWidth(qreal v) { assignAndRepaint(this, m_lineWidth, v); }

Q_SIGNALS:
    void changed();

private:
    double m_fraction = 0;
    QColor m_color = Qt::black;
    QColor m_track = Qt::transparent;
    qreal m_lineWidth = 4;
};
