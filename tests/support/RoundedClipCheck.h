#pragma once

#include <QImage>
#include <QQuickItem>
#include <QStringList>

// Whether a card clips its content to its rounded outline, antialiased, as seen in a
// screenshot of `shown` (the item the shot was taken of) holding two cards of one size
// and radius: `empty`, with nothing in it, and `filled`, holding a translucent red
// fill to its edges. Each finding as "where: what".
// - Outside the outline (a pixel's centre more than a pixel beyond it), in every
//   corner: the filled card looks like the empty one.
// - Inside it, clear of the rim: the red shows.
// - On the outline of the bottom corners (where the rim is faintest): some pixels show
//   part of the red, the edge's antialiasing; a hard clip shows all or none.
namespace RoundedClipCheck {

QStringList faults(const QImage &shot, QQuickItem *shown, QQuickItem *empty, QQuickItem *filled, qreal radius);

} // namespace RoundedClipCheck
