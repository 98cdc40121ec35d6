/*
 * Draws the shape opaque into an 8-bit alpha image, blurs that, and uses it as a mask over a flat
 * fill of the shadow colour. paint() does this through render() only when the cached image lacks
 * the size needed in device pixels, and otherwise just draws the cache. The property setters and
 * the size handlers empty the cache, which makes the next paint() render again.
 */
#include "ui/CapsuleShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a box blur of half-width r along rows (horizontal) or columns.
void boxBlur(QImage &alpha, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int w = alpha.width();
    const int h = alpha.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // Holds the line's original values, since at() overwrites pixels that the moving window must
    // still subtract later.
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? alpha.scanLine(l)[i] : alpha.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        const int window = 2 * r + 1;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            // Divides by the full window even at the ends, so pixels beyond the image count as
            // transparent. With r = 1 a lone 255 becomes 85, 85, 85.
            at(i) = uchar(sum / window);
            const int out = i - r;
            const int in = i + r + 1;
            sum -= (out >= 0 && out < length) ? line[out] : 0;
            sum += (in >= 0 && in < length) ? line[in] : 0;
        }
    }
}

} // namespace

CapsuleShadow::CapsuleShadow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    // Needed although paint() compares sizes: at scale 1, widths 100.2 and 100.4 both round up to
    // 101 pixels.
    connect(this, &QQuickItem::widthChanged, this, [this] { m_cache = QImage(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { m_cache = QImage(); });
}

QImage CapsuleShadow::render(const QSize &pixels, qreal scale) const
{
    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QRectF shape = QRectF(0, 0, width(), height())
                                 .adjusted(m_margin, m_margin, -m_margin, -m_margin)
                                 .translated(m_offsetX, m_offsetY);
        if (shape.width() > 0 && shape.height() > 0) {
            const qreal capsule = std::min(shape.width(), shape.height()) / 2;
            const qreal r = m_radius < 0 ? capsule : std::min(m_radius, capsule);
            QPainterPath path;
            path.addRoundedRect(shape, r, r);
            p.fillPath(path, Qt::black);
        }
    }
    // Three box passes come close to a Gaussian; the shadow radius is about two
    // standard deviations.
    const double sigma = std::max(0.0, m_blur * scale / 2.0);
    // With blur 8 at scale 1, sigma is 4 and sqrt(65) / 2 = 4.03 gives r = 4, a window of 9
    // pixels.
    const int r = int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, r, true);
        boxBlur(alpha, r, false);
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(m_color);
    QPainter p(&out);
    // Keeps the fill in proportion to the mask, so the colour's own alpha is scaled too: 56 under
    // a mask of 128 leaves about 28.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
    return out;
}

void CapsuleShadow::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0)
        return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(qCeil(width() * scale), qCeil(height() * scale));
    if (m_cache.size() != pixels)
        m_cache = render(pixels, scale);
    painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
}
