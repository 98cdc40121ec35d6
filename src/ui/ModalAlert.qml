import QtQuick
import Brinmoor

// A modal choice over the window (an alert or a confirmation): a title, a message and a column of buttons
// (`buttons`: objects with text, role "default" / "destructive" / "cancel", action).
// A click on a button emits `chosen(action)`; a click outside or Escape cancels.
Item {
    id: root
    property string title: ""
    property string message: ""
    property var buttons: []
    signal chosen(string action)

    focus: visible
    Keys.onEscapePressed: root.chosen("cancel")

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.25)
        MouseArea { anchors.fill: parent; onClicked: root.chosen("cancel") }
    }
    Rectangle {
        id: box
        anchors.centerIn: parent
        width: Math.min(420, root.width - 48)
        height: content.implicitHeight + 40
        radius: 14
        color: Theme.windowColor
        border.width: 1
        border.color: Theme.controlBorder
        MouseArea { anchors.fill: parent }
        Column {
            id: content
            x: 20; y: 20
            width: box.width - 40
            spacing: 12
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                text: root.message
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.buttons
                    delegate: SecondaryGlassButton {
                        required property var modelData
                        objectName: "choice_" + modelData.action
                        width: parent.width
                        text: modelData.text
                        contentItem: Text {
                            text: modelData.text
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: Theme.fontBody
                            font.weight: modelData.role === "default" ? Font.DemiBold : Font.Normal
                            color: modelData.role === "destructive" ? Theme.systemRed : Theme.textPrimary
                        }
                        onClicked: root.chosen(modelData.action)
                    }
                }
            }
        }
    }
}
