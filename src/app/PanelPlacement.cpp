/*
 * Works out panel and window rectangles by plain arithmetic, with no state. The pop-up is placed
 * from the status icon, later resized from its own current frame, and the detail panel is then
 * placed from the pop-up's frame. Which screen edge the pop-up hangs from isn't stored: it is read
 * back from whether its bottom meets the area's.
 */
#include "app/PanelPlacement.h"

#include <algorithm>

namespace PanelPlacement {

namespace {

// QRect::right() is one short of the edge; these are the edges themselves.
int rightEdge(const QRect &r) { return r.x() + r.width(); }
int bottomEdge(const QRect &r) { return r.y() + r.height(); }

} // namespace

QRect menuPanelFrame(const QRect &area, const QRect &iconGeometry, bool compact)
{
    const int h = menuHeightFor(compact);
    // The icon sits in a bar outside the available area, so only its column must match.
    const bool iconKnown = iconGeometry.isValid() && !iconGeometry.isEmpty() && area.isValid()
        && rightEdge(iconGeometry) > area.x() && iconGeometry.x() < rightEdge(area);
    if (!iconKnown)
        return QRect(rightEdge(area) - menuWidth, area.y(), menuWidth, h);

    const int maxX = rightEdge(area) - menuWidth;
    // With an area from 0 to 1920 and an icon ending at 1824, x is 1824 - 452 = 1372, under the
    // limit of 1468. The outer max comes last, so an area narrower than the panel keeps its left
    // edge visible.
    const int x = std::max(area.x(), std::min(maxX, rightEdge(iconGeometry) - menuWidth));
    const bool iconInLowerHalf = iconGeometry.center().y() > area.center().y();
    const int y = iconInLowerHalf ? bottomEdge(area) - h : area.y();
    return QRect(x, y, menuWidth, h);
}

QRect resizedMenuPanelFrame(const QRect &current, const QRect &area, bool compact)
{
    const int h = menuHeightFor(compact);
    // A panel as tall as the area touches both edges; the second test counts it as hanging from
    // the top.
    const bool onBottomEdge = area.isValid() && bottomEdge(current) == bottomEdge(area)
        && current.y() > area.y();
    // Hanging from a bottom edge at 1040, the full panel starts at 380 and the compact one at 648.
    const int y = onBottomEdge ? bottomEdge(current) - h : current.y();
    return QRect(current.x(), y, menuWidth, h);
}

QRect detailPanelFrame(const QRect &menuFrame, const QRect &area)
{
    const int left = menuFrame.x() - detailGap - detailWidth;
    if (!area.isValid() || left >= area.x())
        return QRect(left, menuFrame.y(), detailWidth, detailHeight);
    const int right = rightEdge(menuFrame) + detailGap;
    if (right + detailWidth <= rightEdge(area))
        return QRect(right, menuFrame.y(), detailWidth, detailHeight);
    // No room beside it: over the pop-up, hiding all of it, from the edge it hangs from.
    const int width = std::max(detailWidth, menuFrame.width());
    const int height = std::max(detailHeight, menuFrame.height());
    const bool onBottomEdge = bottomEdge(menuFrame) == bottomEdge(area) && menuFrame.y() > area.y();
    return QRect(menuFrame.x(), onBottomEdge ? bottomEdge(menuFrame) - height : menuFrame.y(), width, height);
}

QPoint windowPositionInside(const QSize &size, const QRect &area, const QPoint &preferred)
{
    if (area.isEmpty())
        return preferred - QPoint(size.width() / 2, size.height() / 2);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(area.contains(preferred) ? preferred : area.center());
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    // Left and top are corrected after right and bottom, so they win when the window is larger
    // than the area.
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame.topLeft();
}

} // namespace PanelPlacement
