import QtQuick
import Brinmoor

// A labelled row of the assistant settings form: the label at the leading edge, the
// control at the trailing edge.
Item {
    id: root
    property string label: ""
    default property alias control: holder.data
    property real controlWidth: 320
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(labelText.implicitHeight, holder.childrenRect.height)

    Text {
        id: labelText
        anchors.left: parent.left
        anchors.right: holder.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.fontBody
        color: Theme.textPrimary
    }
    Item {
        id: holder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.controlWidth
        height: childrenRect.height
    }
}
