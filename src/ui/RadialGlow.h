#pragma once

#include <QColor>
#include <QPointF>
#include <QQmlEngine>

#include "ui/DrawnImageItem.h"
#include "ui/RepaintOnChange.h"

// A soft radial glow: `color` at the focal circle (of `focalRadius` around `center`),
// fading to clear at `radius` from `center`. It is drawn once into an image and kept:
// a change elsewhere in the window redraws only the part of it that lies under the
// change, never the whole glow. The item takes no pointer input.
class RadialGlow : public DrawnImageItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal focalRadius READ focalRadius WRITE setFocalRadius NOTIFY changed)

public:
    explicit RadialGlow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    QPointF center() const { return m_center; }
    qreal radius() const { return m_radius; }
    qreal focalRadius() const { return m_focalRadius; }
    void setColor(const QColor &v) { assignAndRepaint(this, m_color, v); }
    void setCenter(const QPointF &v) { assignAndRepaint(this, m_center, v); }
    void setRadius(qreal v) { assignAndRepaint(this, m_radius, v); }
    void setFocalRadius(qreal v) { assignAndRepaint(this, m_focalRadius, v); }

Q_SIGNALS:
    void changed();

protected:
    QImage draw(QSize pixels, qreal devicePixelRatio) const override;

private:
    QColor m_color = Qt::transparent;
    QPointF m_center;
    qreal m_radius = 0;
    qreal m_focalRadius = 0;
};
