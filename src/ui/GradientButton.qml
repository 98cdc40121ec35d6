import QtQuick
import QtQuick.Templates as T
import Brinmoor

// A capsule filled with a gradient of the module tint, white semibold label, a sheen,
// a rim, a drop shadow and a glow in the tint. Disabled: faded base, black veil, no
// shadows. Pressed: smaller, a little darker, a tighter glow.
T.Button {
    id: control

    property string symbol: ""
    readonly property color moduleTint: ModuleTint.color
    readonly property bool pressedLook: control.down

    readonly property real baseOpacity: enabled ? 1.0 : 0.55
    readonly property color veilColor: enabled ? "transparent" : Qt.rgba(0, 0, 0, 0.12)
    readonly property real dropShadowOpacity: enabled ? 0.28 : 0
    readonly property real glowOpacity: !enabled ? 0 : (pressedLook ? 0.2 : 0.45)
    readonly property real glowRadius: pressedLook ? 4 : 14
    readonly property real glowY: pressedLook ? 1 : 6
    readonly property real brightness: pressedLook ? -0.04 : 0

    font.family: Theme.uiFontFamily
    font.pixelSize: Theme.fontBody
    font.weight: Font.DemiBold
    leftPadding: 18
    rightPadding: 18
    topPadding: 9
    bottomPadding: 9
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    scale: pressedLook ? 0.95 : 1
    Behavior on scale {
        SpringAnimation { spring: 6; damping: 0.35; epsilon: 0.002 }
    }

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
        color: "white"
    }

    background: Item {
        implicitWidth: 60
        implicitHeight: 30
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -extent
            color: Qt.rgba(0, 0, 0, control.dropShadowOpacity)
            radius: 8
            offsetY: 4
            visible: control.dropShadowOpacity > 0
        }
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -extent
            color: Theme.withOpacity(control.moduleTint, control.glowOpacity)
            radius: control.glowRadius
            offsetY: control.glowY
            visible: control.glowOpacity > 0
        }
        StyleShape {
            anchors.fill: parent
            fillStart: control.moduleTint
            fillEnd: Theme.withOpacity(control.moduleTint, 0.88)
            fillStartPoint: Qt.point(0, 0)
            fillEndPoint: Qt.point(1, 1)
            fillOpacity: control.baseOpacity
            sheenColor: Qt.rgba(1, 1, 1, 0.34)
            sheenEnd: 1
            sheenAdditive: true
            rimWidth: 1
            rimTop: Qt.rgba(1, 1, 1, 0.65)
            rimBottom: Qt.rgba(1, 1, 1, 0.02)
            // The disabled veil, or the pressed darkening (brightness −0.04).
            veilColor: control.enabled ? Qt.rgba(0, 0, 0, -control.brightness) : control.veilColor
        }
    }
}
