#include "ui/RadialGlow.h"

#include <QPainter>
#include <QRadialGradient>

RadialGlow::RadialGlow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setOpaquePainting(false);
}

void RadialGlow::paint(QPainter *painter)
{
    if (m_radius <= 0 || m_color.alpha() == 0 || width() <= 0 || height() <= 0)
        return;
    QRadialGradient gradient(m_center, m_radius, m_center, std::min(m_focalRadius, m_radius));
    QColor clear = m_color;
    clear.setAlpha(0);
    gradient.setColorAt(0, m_color);
    gradient.setColorAt(1, clear);
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}
