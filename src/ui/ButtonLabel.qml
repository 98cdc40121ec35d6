import QtQuick
import Brinmoor

// A button's label: an optional symbol next to the title, centred, at least
// `minimumWidth` wide.
Item {
    id: root
    property string text: ""
    property string symbol: ""
    property font font
    property color color: Theme.textPrimary
    property real minimumWidth: 0
    property real spacing: 7

    implicitWidth: Math.max(minimumWidth, row.implicitWidth)
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: root.symbol !== "" && root.text !== "" ? root.spacing : 0
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            visible: root.symbol !== ""
            size: root.font.pixelSize * 1.15
            color: root.color
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: root.font
            color: root.color
            visible: root.text !== ""
            elide: Text.ElideRight
        }
    }
}
