import QtQuick
import Brinmoor

// The question before files are moved: title, message, the destructive choice and
// Cancel. A click outside or Escape cancels; either choice closes it.
Item {
    id: root
    property string title: ""
    property string message: ""
    property string confirmText: ""
    signal confirmed()
    signal cancelled()

    focus: visible
    Keys.onEscapePressed: root.cancelled()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.25)
        MouseArea { anchors.fill: parent; onClicked: root.cancelled() }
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
                objectName: "confirmTitle"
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
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            SecondaryGlassButton {
                objectName: "confirmTrash"
                width: parent.width
                text: root.confirmText
                contentItem: Text {
                    text: root.confirmText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.DemiBold
                    color: Theme.systemRed
                }
                onClicked: root.confirmed()
            }
            SecondaryGlassButton {
                objectName: "confirmCancel"
                width: parent.width
                text: Texts.t("common.Cancel")
                contentItem: Text {
                    text: Texts.t("common.Cancel")
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                }
                onClicked: root.cancelled()
            }
        }
    }
}
