import QtQuick
import Brinmoor

// The square, softly lit tile that carries a symbol. Rest, hovered (brighter) and
// selected (strong gradient, white symbol) looks; the numbers come from Theme.
Item {
    id: root

    property string systemImage: ""
    property color color: Theme.brandAccent
    property bool selected: false
    property real size: 40
    // Whether the pointer is over the tile; follows the pointer.
    property bool hovering: false

    readonly property var look: Theme.iconTileLook(color, selected, hovering, size)
    readonly property string tileState: look.state
    readonly property real cornerRadius: look.cornerRadius
    readonly property real symbolSize: look.symbolSize
    readonly property real shadowRadius: look.shadowRadius
    readonly property color symbolColor: look.symbolColor

    implicitWidth: size
    implicitHeight: size

    HoverHandler {
        onHoveredChanged: root.hovering = hovered
    }

    SoftShadow {
        anchors.fill: tile
        anchors.margins: -extent
        color: root.look.shadowColor
        radius: root.look.shadowRadius
        offsetY: root.look.shadowY
        cornerRadius: root.cornerRadius
    }
    StyleShape {
        id: tile
        anchors.centerIn: parent
        width: root.size
        height: root.size
        radius: root.cornerRadius
        fillStart: root.look.baseTop
        fillEnd: root.look.baseBottom
        sheenColor: root.look.sheenTop
        sheenEnd: 0.5
        rimWidth: root.look.rimWidth
        rimTop: root.look.rimTop
        rimBottom: root.look.rimBottom
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: root.systemImage
        size: root.symbolSize
        color: root.symbolColor
    }
}
