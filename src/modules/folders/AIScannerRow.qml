import QtQuick
import Brinmoor

// One location in the AI Scanner's inventory.
Rectangle {
    id: row
    required property string itemId
    required property string note
    required property string shortPath
    required property var sizeBytes
    signal revealRequested(string itemId)
    signal trashRequested(string itemId)

    implicitHeight: Math.max(texts.implicitHeight, 26) + 18
    radius: 10
    color: Theme.withOpacity(Theme.textPrimary, 0.05)

    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 12
        width: row.width - 24
        spacing: 12
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 26; height: 26
            radius: 13
            color: Theme.withOpacity(Theme.systemIndigo, 0.14)
            SymbolIcon {
                anchors.centerIn: parent
                name: "sparkles"
                size: 14
                color: Theme.systemIndigo
            }
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12 * 4 - 26 - size.width - 2 * 23 - 8
            spacing: 2
            Text {
                width: parent.width
                text: row.note
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.fontCallout
                font.weight: Font.Medium
                color: Theme.textPrimary
            }
            Text {
                objectName: "shortPath"
                width: parent.width
                text: row.shortPath
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: Theme.monoFontFamily
                font.pixelSize: Theme.fontCaption2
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
        RowIconButton {
            objectName: "revealButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "magnifyingglass"
            help: Texts.t("action.revealInFinder")
            onClicked: row.revealRequested(row.itemId)
        }
        RowIconButton {
            objectName: "trashButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "trash"
            help: Texts.t("action.moveToTrash")
            onClicked: row.trashRequested(row.itemId)
        }
    }
}
