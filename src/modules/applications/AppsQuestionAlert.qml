import QtQuick
import Brinmoor

// The question before an uninstall: a title, a message, the leftover files the uninstall
// would take, each with its size and its own tick box (an unticked one stays), and a
// column of buttons (`buttons`: objects with text, role "default" / "destructive" /
// "cancel", action, and `enabled` false while the question is not ready).
// A click on a button emits `chosen(action)`; a click outside or Escape cancels; a tick
// box emits `leftoverToggled(path, ticked)` and the view model decides.
Item {
    id: root
    property string title: ""
    property string message: ""
    property var buttons: []
    // The leftover rows of the question (path, shownPath, name, owner, sizeText, ticked, reason).
    property var leftovers: []
    property bool loading: false
    property string leftoverHeading: ""
    signal chosen(string action)
    signal leftoverToggled(string path, bool ticked)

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
        width: Math.min(480, root.width - 48)
        height: Math.min(content.implicitHeight + 40, root.height - 24)
        radius: 14
        color: Theme.windowColor
        border.width: 1
        border.color: Theme.controlBorder
        clip: true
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
            Text {
                objectName: "leftoverHeading"
                width: parent.width
                visible: text !== ""
                text: root.leftoverHeading
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCallout
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            ListView {
                id: list
                objectName: "questionLeftovers"
                width: parent.width
                height: Math.min(contentHeight, 190)
                visible: root.leftovers.length > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.leftovers
                delegate: Item {
                    id: row
                    required property var modelData
                    objectName: "questionLeftover"
                    width: list.width
                    height: 40
                    AppsCheckBox {
                        id: tick
                        objectName: "leftoverTick"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: row.modelData.ticked
                        enabled: row.modelData.reason === ""
                        opacity: enabled ? 1 : 0.4
                        onToggled: root.leftoverToggled(row.modelData.path, !row.modelData.ticked)
                    }
                    Column {
                        anchors.left: tick.right
                        anchors.leftMargin: 10
                        anchors.right: size.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            width: parent.width
                            text: Texts.oneLine(row.modelData.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pixelSize: Theme.fontBody
                            color: Theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            readonly property string where: row.modelData.shownPath || row.modelData.path
                            text: Texts.oneLine(row.modelData.reason !== "" ? where + " \u2014 " + row.modelData.reason : where)
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pixelSize: Theme.fontCaption
                            color: row.modelData.reason !== "" ? Theme.systemOrange : Theme.textTertiary
                        }
                    }
                    Text {
                        id: size
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.sizeText
                        textFormat: Text.PlainText
                        font.family: Theme.digitsFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textSecondary
                    }
                }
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
                        enabled: modelData.enabled !== false
                        opacity: enabled ? 1 : 0.5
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
