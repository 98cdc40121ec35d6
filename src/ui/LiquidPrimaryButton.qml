import QtQuick
import QtQuick.Templates as T
import Brinmoor

// The primary button: a light capsule (white 0.055 dark, 0.35 light) with a rim and
// a sheen, the label in the module tint at 16 points semibold.
T.Button {
    id: control

    property string symbol: ""
    property real minimumLabelWidth: 0
    readonly property color tint: ModuleTint.color
    readonly property color fill: Theme.liquidFill

    font.family: Theme.uiFontFamily
    font.pixelSize: 16
    font.weight: Font.DemiBold
    leftPadding: 28
    rightPadding: 28
    topPadding: 14
    bottomPadding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    opacity: enabled ? 1.0 : 0.55
    scale: down ? 0.98 : 1
    Behavior on scale {
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
        color: control.tint
        minimumWidth: control.minimumLabelWidth
    }

    background: StyleShape {
        implicitWidth: 80
        implicitHeight: 44
        fillStart: control.fill
        rimWidth: 1
        rimTop: Qt.rgba(1, 1, 1, 0.62)
        rimBottom: Qt.rgba(1, 1, 1, 0.05)
        sheenColor: Qt.rgba(1, 1, 1, 0.1)
        sheenEnd: 0.5
        sheenOverRim: true
    }
}
