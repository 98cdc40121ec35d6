import QtQuick
import QtQuick.Controls
import Brinmoor

// A plain symbol button of a row, with its help text as a tooltip.
Item {
    id: root
    property string symbol: ""
    property string tip: ""
    signal clicked()
    implicitWidth: 22
    implicitHeight: 22
    width: implicitWidth
    height: implicitHeight

    SymbolIcon {
        anchors.centerIn: parent
        name: root.symbol
        size: 16
        color: hover.hovered ? Theme.textPrimary : Theme.textSecondary
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked() }
    ToolTip.visible: hover.hovered && root.tip !== ""
    ToolTip.text: root.tip
    ToolTip.delay: 600
}
