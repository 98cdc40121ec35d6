import QtQuick
import QtQuick.Controls
import Brinmoor

// A symbol button of the pop-up's footer: the symbol at 13 points in the secondary
// colour, on the secondary glass look, 28 × 28.
AbstractButton {
    id: root
    property string symbol: ""
    property string help: ""
    // Shown in the accent colour (the pin while the panel is pinned).
    property bool active: false

    hoverEnabled: true
    implicitWidth: 28
    implicitHeight: 28
    opacity: enabled ? 1 : 0.4
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help
    Accessible.name: help

    background: Rectangle {
        radius: 7
        color: root.down ? Qt.darker(Theme.controlFill, Theme.dark ? 0.7 : 1.12)
                         : (root.hovered ? Theme.withOpacity(Theme.textPrimary, 0.10) : Theme.controlFill)
        border.width: 1
        border.color: Theme.controlBorder
        antialiasing: true
    }
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: 13
            color: root.active ? Theme.brandAccent : Theme.textSecondary
        }
    }
}
