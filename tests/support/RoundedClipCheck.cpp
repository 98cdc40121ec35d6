#include "RoundedClipCheck.h"

#include <QColor>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace RoundedClipCheck {

namespace {

// How much redder than it is green a pixel is: the translucent red fill raises it.
int redness(const QColor &c) { return c.red() - c.green(); }

} // namespace

QStringList faults(const QImage &shot, QQuickItem *shown, QQuickItem *empty, QQuickItem *filled, qreal radius)
{
    QStringList found;
    const qreal w = filled->width();
    const qreal h = filled->height();
    const qreal r = std::min({radius, w / 2, h / 2});
    // The pixel under a point (a pixel's centre lies half a pixel into it).
    const auto at = [&](QQuickItem *card, QPointF p) {
        const QPointF q = card->mapToItem(shown, p);
        return shot.pixelColor(int(std::floor(q.x())), int(std::floor(q.y())));
    };

    // The red that the middle shows over the empty card's own colour.
    const int full = redness(at(filled, QPointF(w / 2, h / 2))) - redness(at(empty, QPointF(w / 2, h / 2)));
    if (full < 80)
        return {QStringLiteral("middle: the red content does not show (%1 redder than the empty card)").arg(full)};

    struct Corner {
        const char *name;
        QPointF centre; // of the corner's arc
        QPointF outward; // the signs of the way out of the card
        bool faintRim;
    };
    const Corner corners[] = {{"top left", {r, r}, {-1, -1}, false},
                              {"top right", {w - r, r}, {1, -1}, false},
                              {"bottom left", {r, h - r}, {-1, 1}, true},
                              {"bottom right", {w - r, h - r}, {1, 1}, true}};
    for (const Corner &corner : corners) {
        int outsideFaults = 0;
        QString firstOutside;
        bool insideShows = false;
        bool partial = false;
        for (int dy = 0; dy < int(std::ceil(r)); ++dy) {
            for (int dx = 0; dx < int(std::ceil(r)); ++dx) {
                // The pixel's centre, in the card, in this corner's square.
                const QPointF p(corner.outward.x() < 0 ? dx + 0.5 : w - dx - 0.5,
                                corner.outward.y() < 0 ? dy + 0.5 : h - dy - 0.5);
                const qreal beyond = std::hypot(p.x() - corner.centre.x(), p.y() - corner.centre.y()) - r;
                const int shows = redness(at(filled, p)) - redness(at(empty, p));
                if (beyond > 1.0 && std::abs(shows) > 6) {
                    if (outsideFaults++ == 0)
                        firstOutside = QStringLiteral("(%1, %2) %3 beyond the outline shows %4 of the red")
                                           .arg(p.x()).arg(p.y()).arg(beyond, 0, 'f', 1).arg(shows);
                }
                if (beyond < -2.5 && shows > full / 2)
                    insideShows = true;
                if (std::abs(beyond) < 0.7 && shows > full * 15 / 100 && shows < full * 80 / 100)
                    partial = true;
            }
        }
        const QString where = QString::fromLatin1(corner.name);
        if (outsideFaults > 0)
            found << QStringLiteral("%1 corner: %2 pixels outside the outline show content, first %3")
                         .arg(where).arg(outsideFaults).arg(firstOutside);
        if (!insideShows)
            found << QStringLiteral("%1 corner: no content shows inside the outline").arg(where);
        if (corner.faintRim && !partial)
            found << QStringLiteral("%1 corner: the outline is not antialiased (no pixel on it shows part of the red)")
                         .arg(where);
    }
    return found;
}

} // namespace RoundedClipCheck
