import QtQuick
import Brinmoor

// One group of the assistant settings form: an optional header above a rounded box
// whose rows are laid out top to bottom with thin separators between them.
Column {
    id: root
    property string title: ""
    default property alias rows: box.data
    spacing: 6
    width: parent ? parent.width : implicitWidth

    Text {
        visible: root.title !== ""
        leftPadding: 8
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontCaption
        font.weight: Font.DemiBold
        color: Theme.textSecondary
    }
    Rectangle {
        width: root.width
        height: box.implicitHeight + 16
        radius: 10
        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(1, 1, 1, 0.55)
        border.width: 1
        border.color: Theme.separatorColor
        Column {
            id: box
            x: 14
            y: 8
            width: parent.width - 28
            spacing: 10
        }
    }
}
