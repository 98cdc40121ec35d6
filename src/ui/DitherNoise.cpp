#include "ui/DitherNoise.h"

#include <QImage>
#include <QPainter>
#include <QBrush>
#include <algorithm>

namespace {
constexpr int tileSize = 128;
} // namespace

DitherNoise::DitherNoise(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setOpaquePainting(false);
}

const QImage &DitherNoise::tile()
{
    static const QImage image = [] {
        QImage grain(tileSize, tileSize, QImage::Format_Grayscale8);
        // A fixed linear congruential sequence: the same grain on every run.
        quint32 state = 0x2545F491u;
        for (int y = 0; y < tileSize; ++y) {
            uchar *line = grain.scanLine(y);
            for (int x = 0; x < tileSize; ++x) {
                state = state * 1664525u + 1013904223u;
                line[x] = uchar(state >> 24);
            }
        }
        return grain;
    }();
    return image;
}

void DitherNoise::setStrength(qreal strength)
{
    strength = std::clamp<qreal>(strength, 0, 1);
    if (qFuzzyCompare(strength, m_strength))
        return;
    m_strength = strength;
    Q_EMIT strengthChanged();
    update();
}

void DitherNoise::paint(QPainter *painter)
{
    if (m_strength <= 0)
        return;
    // An image brush, not a pixmap: painting may run on the render thread.
    painter->setOpacity(m_strength);
    painter->fillRect(QRectF(0, 0, width(), height()), QBrush(tile()));
}
