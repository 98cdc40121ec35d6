#pragma once

#include "engine/ScanModels.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

// The picture of one folder level: circles whose area grows with their disk use, set
// in rings around a centre disc. The layout is deterministic (no randomness, each start
// angle comes from the entry's name), so the same level in a map of the same size is
// always drawn the same way and a circle keeps its place across redraws. The view
// itself is BubbleMapView.qml; it asks BubbleMapLayout for the circles.
namespace BubbleMapView {

// One placed circle, in map coordinates (origin top-left, y downward).
struct Bubble
{
    QString id;
    DiskEntry entry;
    QPointF position;
    double radius = 0;
};

// The most entries a map tries to place; smaller ones are never drawn.
constexpr int maximumCandidates = 42;
// Points tried on each ring.
constexpr int pointsPerRing = 32;

// The circles for a map of `size` with a centre disc of `centerRadius`, in placement
// order. A map of 120 points or less either way holds none.
QList<Bubble> layout(const QList<DiskEntry> &entries, double centerRadius, QSizeF size);

// djb2 of the text's UTF-8 bytes (64 bits, wrapping).
quint64 stableHash(const QString &text);

// A circle's radius for a size, given the divisor of the level (its largest size, or
// 1 when that is below 2): 16 for nothing, 66 for the largest.
double radiusFor(qint64 sizeBytes, qint64 divisor);

} // namespace BubbleMapView
