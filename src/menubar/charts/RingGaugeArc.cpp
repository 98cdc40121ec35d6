#include "menubar/charts/RingGaugeArc.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

RingGaugeArc::RingGaugeArc(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_animation.setDuration(animationMs);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setShown(value.toDouble()); });
}

double RingGaugeArc::clampedFraction(double fraction)
{
    double f = fraction > 0.002 ? fraction : 0.002; // also catches a value that is not a number
    if (f > 1)
        f = 1;
    return f;
}

void RingGaugeArc::setFraction(double fraction)
{
    if (m_fraction == fraction || (std::isnan(m_fraction) && std::isnan(fraction)))
        return;
    m_fraction = fraction;
    Q_EMIT fractionChanged();
    const double target = clampedFraction(fraction);
    m_animation.stop();
    if (!m_animated || !isComponentComplete()) {
        setShown(target);
        return;
    }
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(target);
    m_animation.start();
}

void RingGaugeArc::setTint(const QColor &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    Q_EMIT tintChanged();
    update();
}

void RingGaugeArc::setTrackColor(const QColor &color)
{
    if (m_track == color)
        return;
    m_track = color;
    Q_EMIT trackColorChanged();
    update();
}

void RingGaugeArc::setAnimated(bool animated)
{
    if (m_animated == animated)
        return;
    m_animated = animated;
    Q_EMIT animatedChanged();
}

void RingGaugeArc::setShown(double shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownFractionChanged();
    update();
}

void RingGaugeArc::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The item reaches half a line beyond the gauge on every side, so the stroke
    // centred on the gauge's inscribed circle stays inside what is painted.
    const double radius = side / 2.0 - lineWidth / 2.0;
    if (radius <= 0)
        return;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter->setRenderHint(QPainter::Antialiasing, true);

    QPen track(m_track, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    track.setMiterLimit(10);
    painter->setPen(track);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle);

    // Qt's conic gradient runs counter-clockwise from its angle, so clockwise from
    // 12 o'clock means reversed stops. Its seam sits just behind the round cap at the
    // start, so the cap has the start's colour rather than the end's.
    QColor start = m_tint;
    start.setAlphaF(m_tint.alphaF() * 0.65f);
    const double capDegrees = qRadiansToDegrees(lineWidth / 2.0 / radius);
    QConicalGradient gradient(centre, 90.0 + capDegrees);
    gradient.setColorAt(0.0, m_tint);
    gradient.setColorAt(1.0, start);
    QPen arc(QBrush(gradient), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(arc);
    const int startAngle = 90 * 16;                              // 12 o'clock
    const int span = -int(std::lround(m_shown * 360.0 * 16.0)); // clockwise
    painter->drawArc(circle, startAngle, span == 0 ? -1 : span);
}
