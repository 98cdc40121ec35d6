import QtQuick
import QtQuick.Controls
import Brinmoor

// A plain, borderless button that is only a symbol, with its help text as a tool tip
// (reveal, move to Trash … at the end of a list row).
AbstractButton {
    id: control
    property string symbol: ""
    property string help: ""
    property color tint: Theme.textSecondary
    property real symbolSize: 17

    implicitWidth: symbolSize + 6
    implicitHeight: symbolSize + 6
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: help

    contentItem: SymbolIcon {
        name: control.symbol
        size: control.symbolSize
        color: control.tint
        opacity: control.pressed ? 0.55 : control.hovered ? 1.0 : 0.85
    }
    background: Item {}

    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help
}
