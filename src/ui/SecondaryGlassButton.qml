import QtQuick
import QtQuick.Templates as T
import Brinmoor

// The plain bordered button: neutral fill and border, no tint reaches it.
T.Button {
    id: control

    property string symbol: ""

    font.family: Theme.uiFontFamily
    font.pixelSize: Theme.fontBody
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.5

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
        color: Theme.textPrimary
        spacing: 5
    }

    background: Rectangle {
        implicitWidth: 60
        implicitHeight: 24
        radius: 6
        color: control.down ? Qt.darker(Theme.controlFill, Theme.dark ? 0.7 : 1.12) : Theme.controlFill
        border.width: 1
        border.color: Theme.controlBorder
        antialiasing: true
    }
}
