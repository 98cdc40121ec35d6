/*
 * Places circles greedily, largest first: each one tries points on widening rings around the
 * centre and takes the first that lies inside the map and clear of what is already placed. A
 * placed circle is never moved, so the order of the entries decides the picture.
 */
#include "modules/diskspace/darudorod/BubbleMapView.h"

#include "modules/diskspace/darudorod/DiskCategory.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace BubbleMapView {

quint64 stableHash(const QString &text) { return DiskCategory::stableHash(text); }

double radiusFor(qint64 sizeBytes, qint64 divisor)
{
    const double s = double(std::max<qint64>(0, sizeBytes));
    // The root makes the area grow with size, before the fixed 16: a quarter of the largest gives
    // 0.5 * 50 + 16 = 41.
    return std::sqrt(s / double(std::max<qint64>(1, divisor))) * 50.0 + 16.0;
}

QList<Bubble> layout(const QList<DiskEntry> &entries, double centerRadius, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // Written as a negation so that a NaN side is refused too.
    if (!(w > 120 && h > 120) || entries.isEmpty())
        return {};

    qint64 largest = 0;
    for (const DiskEntry &e : entries)
        largest = std::max(largest, e.sizeBytes);
    const qint64 divisor = largest < 2 ? 1 : largest;

    QList<DiskEntry> sorted = entries;
    // Stable, so that entries of equal size keep their given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DiskEntry &a, const DiskEntry &b) { return a.sizeBytes > b.sizeBytes; });
    if (sorted.size() > maximumCandidates)
        sorted.resize(maximumCandidates);

    struct Disc
    {
        QPointF centre;
        double radius;
    };
    const QPointF c(w / 2, h / 2);
    // The 12 here and the 6 in the clash test keep circles at least 18 from the centre disc.
    QList<Disc> occupied{{c, centerRadius + 12}};
    const double limit = std::min(w, h) / 2 - 6;

    QList<Bubble> placed;
    for (const DiskEntry &entry : std::as_const(sorted)) {
        const double r = radiusFor(entry.sizeBytes, divisor);
        double theta = double(stableHash(entry.name) % 360) * std::numbers::pi / 180.0;
        double d = centerRadius + r + 14;
        bool done = false;
        // An entry that finds no free point is left out, and the next one still gets its try.
        while (!done && d < limit + r) {
            for (int j = 0; j < pointsPerRing; ++j) {
                const double phi = theta + j * 2 * std::numbers::pi / pointsPerRing;
                const QPointF p(c.x() + d * std::cos(phi), c.y() + d * std::sin(phi));
                if (p.x() - r < 4 || p.y() - r < 4 || p.x() + r > w - 4 || p.y() + r > h - 4)
                    continue;
                const bool clash = std::any_of(occupied.cbegin(), occupied.cend(), [&](const Disc &q) {
                    return std::hypot(p.x() - q.centre.x(), p.y() - q.centre.y()) < r + q.radius + 6;
                });
                if (clash)
                    continue;
                occupied.append({p, r});
                placed.append(Bubble{entry.id, entry, p, r});
                done = true;
                break;
            }
            // The turn keeps the next ring's points off the rays just tried.
            d += 12;
            theta += 0.31;
        }
    }
    return placed;
}

} // namespace BubbleMapView
