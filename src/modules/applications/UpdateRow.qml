import QtQuick
import Brinmoor

// One update: name and versions, the status the last action left, Update and Open, and
// the release notes behind "What's New".
Item {
    id: root
    property var update: ({})
    property string message: ""
    property bool divider: true
    property bool expanded: false
    signal updateRequested()
    signal openRequested()

    implicitHeight: column.implicitHeight + 28 + (divider ? 1 : 0)

    Column {
        id: column
        x: 14; y: 14
        width: root.width - 28
        spacing: 6
        Item {
            width: parent.width
            height: Math.max(names.implicitHeight, buttons.implicitHeight)
            Column {
                id: names
                anchors.left: parent.left
                anchors.right: buttons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "updateName"
                    width: parent.width
                    text: root.update.name || ""
                    textFormat: Text.PlainText
                    // A long name takes a second line instead of being cut short.
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    text: root.update.versionLine || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    objectName: "updateMessage"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.message !== ""
                    width: Math.min(implicitWidth, 260)
                    text: root.message
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    // A message may carry the command that updates the application.
                    maximumLineCount: 4
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
                ProminentGlassButton {
                    objectName: "updateButton"
                    text: Texts.t("action.update")
                    tint: Theme.brandAccent
                    onClicked: root.updateRequested()
                }
                SecondaryGlassButton {
                    objectName: "openButton"
                    visible: root.update.source === "independent" && !!root.update.hasAppPath
                    text: Texts.t("action.open")
                    onClicked: root.openRequested()
                }
            }
        }
        Item {
            objectName: "whatsNew"
            visible: !!root.update.hasReleaseNotes
            width: parent.width
            height: visible ? disclosure.height + (root.expanded ? notes.implicitHeight + 4 : 0) : 0
            Row {
                id: disclosure
                spacing: 4
                height: 18
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.expanded ? "chevron.down" : "chevron.right"
                    size: 10
                    color: Theme.brandAccent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.t("apps.whatsNew")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.DemiBold
                    color: Theme.brandAccent
                }
                TapHandler { onTapped: root.expanded = !root.expanded }
            }
            TextEdit {
                id: notes
                objectName: "releaseNotes"
                y: disclosure.height + 4
                width: parent.width
                visible: root.expanded
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: root.update.releaseNotes || ""
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        visible: root.divider
        color: Theme.separatorColor
    }
}
