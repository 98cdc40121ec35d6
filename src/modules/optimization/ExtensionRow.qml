import QtQuick
import Brinmoor

// One add-on on the Extensions screen: its name, kind with what the kind is, path, size,
// and the reveal and Trash buttons.
Item {
    id: row
    required property string itemId
    required property string name
    required property string kind
    required property string path
    required property var sizeBytes
    required property bool last
    required property string descriptionKey
    required property string kindTitleKey
    signal revealRequested(string itemId)
    signal trashRequested(string itemId)

    implicitHeight: Math.max(texts.implicitHeight, 28) + 28

    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        width: row.width - 28
        spacing: 12
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "puzzlepiece.extension"
            size: 18
            color: Theme.brandAccent
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12 * 4 - 18 - size.width - 2 * 23
            spacing: 2
            Text {
                width: parent.width
                text: Texts.oneLine(row.name)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Text {
                objectName: "kindLine"
                width: parent.width
                // A known kind's name and description in the user's language; another as found.
                text: (row.kindTitleKey !== "" ? Texts.t(row.kindTitleKey) : row.kind) + ": "
                      + (row.descriptionKey !== "" ? Texts.t(row.descriptionKey) : row.kind)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
            Text {
                width: parent.width
                text: Texts.oneLine(row.path)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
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
            symbol: "magnifyingglass.circle"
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
