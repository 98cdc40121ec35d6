import QtQuick
import Brinmoor

// A switch of the settings form: its label (and an optional caption under it) at the
// leading edge, the switch at the trailing edge. `toggled(on)` reports a user's change;
// `checked` follows the bound setting.
Item {
    id: root
    property string label: ""
    property string caption: ""
    property bool checked: false
    signal toggled(bool on)

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight)
    opacity: enabled ? 1 : 0.55

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "label"
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
        }
        Text {
            visible: root.caption !== ""
            width: parent.width
            text: root.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontCaption2
            color: Theme.textSecondary
        }
    }
    AIFormSwitch {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: root.checked
        onToggled: {
            const wanted = checked
            // The setting decides what the switch shows.
            checked = Qt.binding(() => root.checked)
            root.toggled(wanted)
        }
    }
}
