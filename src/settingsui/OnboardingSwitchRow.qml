import QtQuick
import Brinmoor

// A switch of the first-run sheet: its label at the leading edge, the switch at the
// trailing edge.
Item {
    id: root
    property string label: ""
    property bool checked: false
    signal toggled(bool on)
    implicitHeight: Math.max(labelText.implicitHeight, toggle.implicitHeight)

    Text {
        id: labelText
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.fontBody
        color: Theme.textPrimary
    }
    AIFormSwitch {
        id: toggle
        objectName: "toggle"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: root.checked
        focusPolicy: Qt.NoFocus
        onToggled: root.toggled(checked)
    }
}
