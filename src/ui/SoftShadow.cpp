/*
 * Draws a blurred silhouette of a rounded shape or a glyph and colours it. The silhouette is
 * painted into an 8-bit alpha image, blurred there by repeated box passes, then multiplied with
 * the colour into a premultiplied image. Finished images sit in a cache shared by all instances,
 * keyed by the inputs of the drawing.
 */
#include "ui/SoftShadow.h"

#include "ui/StyleShape.h"

#include <QCache>
#include <QDataStream>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

SoftShadow::SoftShadow(QQuickItem *parent) : DrawnImageItem(parent)
{
}

qreal SoftShadow::extent() const
{
    const qreal blur = std::max<qreal>(0, m_radius);
    // Three box passes of half the blur radius reach 1.5 times that radius. The larger offset is
    // added on every side: blur 8 with offsets 0 and 4 gives 12 + 4 + 1 = 17.
    return std::ceil(blur * 1.5 + std::max(std::abs(m_offsetX), std::abs(m_offsetY))) + 1;
}

namespace {
// One box pass of radius r along rows (horizontal) or columns.
void boxPass(uchar *data, int width, int height, qsizetype stride, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const qsizetype step = horizontal ? 1 : stride;
    // A copy of the line is needed because results overwrite the source. It has r zeros on both
    // sides, so pixels beyond the edge count as clear, and one spare entry for the last slide of
    // the window.
    std::vector<int> line(size_t(length) + 2 * size_t(r) + 1, 0);
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        uchar *start = horizontal ? data + l * stride : data + l;
        for (int i = 0; i < length; ++i)
            line[size_t(i + r)] = start[i * step];
        int sum = 0;
        for (int i = 0; i < window; ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds to the nearest value.
            start[i * step] = uchar((sum + window / 2) / window);
            sum += line[size_t(i + window)] - line[size_t(i)];
        }
    }
}
} // namespace

void SoftShadow::blurAlpha(QImage &alpha, qreal sigma)
{
    if (sigma <= 0 || alpha.isNull())
        return;
    // Three passes of radius r have variance r(r + 1): r ≈ sigma.
    const int r = std::max(1, int(std::lround(sigma)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha.bits(), alpha.width(), alpha.height(), alpha.bytesPerLine(), r, true);
        boxPass(alpha.bits(), alpha.width(), alpha.height(), alpha.bytesPerLine(), r, false);
    }
}

QImage SoftShadow::draw(QSize pixels, qreal dpr) const
{
    if (!m_color.isValid() || m_color.alpha() == 0)
        return {};
    // Everything the image depends on; the item's size is `pixels` at `dpr`.
    QByteArray key;
    {
        QDataStream out(&key, QIODevice::WriteOnly);
        // The font enters the key only with a glyph, so a font change does not split the entries
        // of plain shapes.
        out << pixels << dpr << width() << height() << m_color.rgba() << m_radius << m_offsetX << m_offsetY
            << m_cornerRadius << m_glyph << (m_glyph.isEmpty() ? QString() : m_font.key());
    }
    static QMutex lock;
    // Some screens' worth of shadows; an image costs its bytes.
    static QCache<QByteArray, QImage> drawn(16 * 1024 * 1024);
    {
        const QMutexLocker locked(&lock);
        // The copy is made under the lock, as another thread's insert could evict the entry.
        if (const QImage *known = drawn.object(key))
            return *known;
    }

    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.scale(dpr, dpr);
        const qreal e = extent();
        const QRectF caster = QRectF(0, 0, width(), height()).adjusted(e, e, -e, -e).translated(m_offsetX, m_offsetY);
        if (caster.width() > 0 && caster.height() > 0) {
            if (!m_glyph.isEmpty()) {
                p.setFont(m_font);
                p.setPen(Qt::black);
                p.drawText(caster, Qt::AlignCenter, m_glyph);
            } else {
                p.fillPath(StyleShape::outline(caster, m_cornerRadius), Qt::black);
            }
        }
    }
    // The blur works in device pixels: radius 8 at ratio 2 gives sigma 8.
    blurAlpha(alpha, std::max<qreal>(0, m_radius) / 2 * dpr);

    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    const QRgb base = m_color.rgba();
    const int ca = qAlpha(base), cr = qRed(base), cg = qGreen(base), cb = qBlue(base);
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *src = alpha.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Colour channels are scaled by the final alpha, as the premultiplied format requires:
            // coverage 128 with colour alpha 128 gives 64, and a red of 200 becomes 50.
            const int a = src[x] * ca / 255;
            dst[x] = qRgba(cr * a / 255, cg * a / 255, cb * a / 255, a);
        }
    }
    const QMutexLocker locked(&lock);
    // The cache owns the inserted copy and may delete it at once if it exceeds the limit, so
    // `shadow` itself is returned.
    drawn.insert(key, new QImage(shadow), int(std::min<qsizetype>(shadow.sizeInBytes(), 1 << 30)));
    return shadow;
}
