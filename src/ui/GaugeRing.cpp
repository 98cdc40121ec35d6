/*
 * Paints a ring gauge from bounded state: setFraction limits its input so paint can turn it
 * straight into an angle, and the track goes first so the arc lies over it.
 */
#include "ui/GaugeRing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

GaugeRing::GaugeRing(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void GaugeRing::setFraction(double v)
{
    // NaN and the infinities become 0 before they can reach the angle.
    assignAndRepaint(this, m_fraction, std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0);
}

void GaugeRing::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= m_lineWidth)
        return;
    // The pen straddles the circle, so half a line stays free on each side: side 40 and width 4
    // give r = 18.
    const qreal r = (side - m_lineWidth) / 2;
    const QRectF circle(width() / 2 - r, height() / 2 - r, 2 * r, 2 * r);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    if (m_track.alpha() > 0) {
        painter->setPen(QPen(m_track, m_lineWidth));
        painter->drawEllipse(circle);
    }
    if (m_fraction > 0 && m_color.alpha() > 0) {
        painter->setPen(QPen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        // From 12 o'clock, clockwise (QPainter counts sixteenths of a degree, anticlockwise).
        painter->drawArc(circle, 90 * 16, -int(std::lround(m_fraction * 360 * 16)));
    }
}
