/*
 * Paints one radial gradient over the whole item, or returns a null image when radius or alpha
 * leaves nothing to see.
 */
#include "ui/RadialGlow.h"

#include <QPainter>
#include <QRadialGradient>

RadialGlow::RadialGlow(QQuickItem *parent)
    : DrawnImageItem(parent)
{
}

QImage RadialGlow::draw(QSize pixels, qreal devicePixelRatio) const
{
    if (m_radius <= 0 || m_color.alpha() == 0)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QRadialGradient gradient(m_center, m_radius, m_center, std::min(m_focalRadius, m_radius));
    QColor clear = m_color;
    clear.setAlpha(0);
    gradient.setColorAt(0, m_color);
    gradient.setColorAt(1, clear);
    QPainter painter(&image);
    // The rectangle is in item units: at ratio 2, a width of 100 covers 200 pixels.
    painter.fillRect(QRectF(0, 0, width(), height()), gradient);
    return image;
}
