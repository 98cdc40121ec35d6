import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Brinmoor

// The small storage ring of the sidebar's footer: the share of the home volume in use.
AbstractButton {
    id: root
    property real diameter: 26
    property real totalBytes: 0
    property real freeBytes: 0
    property real usedBytes: Math.max(0, totalBytes - freeBytes)
    readonly property real used: SidebarFooter.usedFraction(usedBytes, freeBytes)
    readonly property real lineWidth: diameter > 24 ? 2 : 1.5

    width: diameter
    height: diameter
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: SidebarFooter.storageHelp(totalBytes, freeBytes)

    background: Rectangle {
        radius: width / 2
        color: Theme.withOpacity(Theme.textPrimary, 0.06)
    }
    contentItem: Item {
        Item {
            id: square
            anchors.centerIn: parent
            width: 0.6 * root.diameter
            height: width
            readonly property real r: (width - root.lineWidth) / 2
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: Theme.withOpacity(Theme.textSecondary, 0.22)
                    strokeWidth: root.lineWidth
                    fillColor: "transparent"
                    PathAngleArc { centerX: square.width / 2; centerY: square.height / 2; radiusX: square.r; radiusY: square.r; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    strokeColor: Theme.brandAccent
                    strokeWidth: root.lineWidth
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc { centerX: square.width / 2; centerY: square.height / 2; radiusX: square.r; radiusY: square.r; startAngle: -90; sweepAngle: 360 * Math.max(0, Math.min(1, root.used)) }
                }
            }
            Text {
                objectName: "figure"
                anchors.centerIn: parent
                // The figure stays inside the ring: "100" shrinks to the ring's inner width.
                width: 2 * square.r - root.lineWidth - 1
                height: width
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.Fit
                minimumPixelSize: 4
                text: SidebarFooter.usedPercent(root.usedBytes, root.freeBytes)
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: root.diameter > 24 ? 7.5 : 5.5
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
    }
}
