import QtQuick
import QtQuick.Controls
import Brinmoor

// The small bordered button of the Protection cards' rows, with an optional help text
// as its tool tip and its title in `titleColor` (red for the destructive ones).
SecondaryGlassButton {
    id: control
    property string help: ""
    property color titleColor: Theme.textPrimary

    font.pixelSize: Theme.fontCaption + 1
    leftPadding: 9
    rightPadding: 9
    topPadding: 3
    bottomPadding: 3
    hoverEnabled: true
    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
        color: control.titleColor
        spacing: 4
    }
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help
}
