import QtQuick
import Brinmoor

// A list's empty state: a symbol above a centred message, filling the space it gets.
Item {
    id: root
    property string icon: ""
    property string message: ""
    implicitHeight: column.implicitHeight + 40

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 420)
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 36
            color: Theme.textSecondary
        }
        Text {
            objectName: "emptyMessage"
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontBody
            color: Theme.textSecondary
        }
    }
}
