import QtQuick
import QtQuick.Controls
import Brinmoor

// A round button of the sidebar's footer.
AbstractButton {
    id: root
    property string symbol: ""
    property real diameter: 30
    property string help: ""

    width: diameter
    height: diameter
    hoverEnabled: true
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help

    background: Rectangle {
        radius: width / 2
        color: Theme.withOpacity(Theme.textPrimary, root.hovered ? 0.10 : 0.06)
    }
    contentItem: SymbolIcon {
        name: root.symbol
        size: root.diameter > 24 ? 13 : 10
        color: Theme.textSecondary
    }
}
