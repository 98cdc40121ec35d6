import QtQuick
import QtQuick.Controls
import Brinmoor

// One folder of the Mail & Photos list: icon, name (with the read-only badge for mail
// attachments), note, size, and the reveal and, for caches, the Trash button.
Item {
    id: row
    required property string itemId
    required property string name
    required property string note
    required property string kind
    required property var sizeBytes
    required property bool last
    signal revealRequested(string itemId)
    signal trashRequested(string itemId)

    readonly property bool isCache: kind === "cache"
    implicitHeight: Math.max(line.implicitHeight, 28) + 28

    Row {
        id: line
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        width: row.width - 28
        spacing: 12

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: row.isCache ? "internaldrive" : "envelope"
            size: 18
            color: row.isCache ? Theme.textSecondary : Theme.systemOrange
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - 12 * 4 - 18 - size.width - buttons.width
            spacing: 2
            Row {
                width: parent.width
                spacing: 6
                Text {
                    id: nameText
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                }
                Rectangle {
                    id: badge
                    objectName: "readOnlyBadge"
                    visible: !row.isCache
                    anchors.verticalCenter: nameText.verticalCenter
                    width: badgeText.implicitWidth + 10
                    height: badgeText.implicitHeight + 2
                    radius: height / 2
                    color: Theme.withOpacity(Theme.systemOrange, 0.14)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: Texts.t("mail.readOnly")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCaption2
                        font.weight: Font.DemiBold
                        color: Theme.systemOrange
                    }
                }
            }
            Text {
                width: parent.width
                text: row.note
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        Text {
            id: size
            objectName: "size"
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.bytes(row.sizeBytes)
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            RowIconButton {
                objectName: "revealButton"
                symbol: "magnifyingglass.circle"
                help: Texts.t("action.revealInFinder")
                onClicked: row.revealRequested(row.itemId)
            }
            // Attachment rows keep the place free, so the sizes line up.
            Item {
                width: trash.implicitWidth
                height: trash.implicitHeight
                RowIconButton {
                    id: trash
                    objectName: "trashButton"
                    visible: row.isCache
                    symbol: "trash"
                    help: Texts.t("action.moveToTrash")
                    onClicked: row.trashRequested(row.itemId)
                }
            }
        }
    }

    Rectangle {
        objectName: "divider"
        visible: !row.last
        anchors.bottom: parent.bottom
        x: 14
        width: row.width - 14
        height: 1
        color: Theme.separatorColor
    }
}
