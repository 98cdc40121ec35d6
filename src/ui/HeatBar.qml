import QtQuick
import Brinmoor

// A thin bar showing a fraction 0…1 in a tint: a faint track and a capsule fill from
// the tint at 0.55 to the full tint, never shorter than a 3-point stub. It takes no
// pointer input.
Item {
    id: root

    property real fraction: 0
    property color tint: Theme.brandAccent

    readonly property real clampedFraction: Theme.clampFraction(fraction)
    readonly property real fillWidth: Theme.heatFillWidth(width, fraction)

    implicitWidth: 120
    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.withOpacity(Theme.labelColor, 0.08)
        antialiasing: true
    }
    StyleShape {
        height: parent.height
        width: root.fillWidth
        fillStart: Theme.withOpacity(root.tint, 0.55)
        fillEnd: root.tint
        fillStartPoint: Qt.point(0, 0.5)
        fillEndPoint: Qt.point(1, 0.5)
    }
}
