#pragma once

#include <QRect>

// Sizes and placement of the two menu-bar panels, in device-independent pixels with
// the origin at the top left of the virtual desktop.
namespace PanelPlacement {

constexpr int menuWidth = 452;
constexpr int menuHeight = 660;
constexpr int compactMenuHeight = 392;
constexpr int detailWidth = 396;
constexpr int detailHeight = 660;
constexpr int detailGap = 8;
constexpr int cornerRadius = 20;
constexpr int statusIconSize = 18;

inline int menuHeightFor(bool compact) { return compact ? compactMenuHeight : menuHeight; }

// Where the pop-up panel opens. `area` is the available area of the status icon's
// screen (empty when there is no screen). Without a known icon position the panel's
// top right corner sits at the area's top right corner. With one, the panel hangs from
// the icon's side of the screen (below a top bar, above a bottom bar) with its right
// edge at the icon's right edge, kept inside the area.
QRect menuPanelFrame(const QRect &area, const QRect &iconGeometry, bool compact);

// The pop-up's frame after a change of height: the edge the panel hangs from stays
// where it is (the top edge, unless it sits on the area's bottom edge).
QRect resizedMenuPanelFrame(const QRect &current, const QRect &area, bool compact);

// Where the detail panel opens: left of the pop-up with a gap, its top level with the
// pop-up's top; where the area has no room on the left, right of the pop-up. Where
// neither side has room, it lies over the pop-up and covers it whole (at least the
// pop-up's size, from the edge the pop-up hangs from): never a sliver of the pop-up
// showing beside it.
QRect detailPanelFrame(const QRect &menuFrame, const QRect &area);
// Whether the detail panel at `detailFrame` lies over the pop-up.
inline bool detailCoversMenu(const QRect &detailFrame, const QRect &menuFrame)
{
    return detailFrame.intersects(menuFrame);
}

// Where a window of `size` opens so that it lies wholly inside `area`: centred on
// `preferred` (the main window's centre, or the area's when that is unknown), moved
// inside the area where it would stick out. A window larger than the area keeps its
// top left corner at the area's.
QPoint windowPositionInside(const QSize &size, const QRect &area, const QPoint &preferred);

} // namespace PanelPlacement
