import QtQuick
import Brinmoor

// One location on the AI Data screen: what it is, where, its size, and the buttons to
// look inside, reveal it and move it to the Trash. An expanded row lists the first names
// inside the folder.
Item {
    id: row
    required property string itemId
    required property string note
    required property string path
    required property var sizeBytes
    property bool expanded: false
    property var contents: []
    property bool contentsLoaded: false
    signal expandToggled(string itemId)
    signal revealRequested(string itemId)
    signal trashRequested(string itemId)

    implicitHeight: line.height + (expanded ? list.height : 0) + 1
    clip: true
    Behavior on implicitHeight { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

    Item {
        id: line
        width: row.width
        height: Math.max(texts.implicitHeight, 24) + 28
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            width: parent.width - 28
            spacing: 12
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "brain"
                size: 18
                color: Theme.systemIndigo
            }
            Column {
                id: texts
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12 * 5 - 18 - size.width - 3 * 23
                spacing: 2
                Text {
                    width: parent.width
                    text: row.note
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    text: Texts.oneLine(row.path)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: Theme.fontCaption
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
                objectName: "expandButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: row.expanded ? "chevron.down" : "chevron.right"
                help: Texts.t("aidata.action.showContents")
                onClicked: row.expandToggled(row.itemId)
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
    }

    Column {
        id: list
        objectName: "contents"
        visible: row.expanded
        anchors.top: line.bottom
        x: 40
        width: row.width - 40 - 14
        bottomPadding: 12
        spacing: 4
        Repeater {
            model: row.expanded ? row.contents : []
            delegate: Text {
                required property string modelData
                objectName: "contentName"
                width: list.width
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        Text {
            objectName: "emptyBadge"
            visible: row.expanded && row.contentsLoaded && row.contents.length === 0
            text: Texts.t("aidata.badge.empty")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textTertiary
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        x: 14
        width: row.width - 14
        height: 1
        color: Theme.separatorColor
    }
}
