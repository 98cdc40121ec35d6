import QtQuick
import Brinmoor

// One found file: its tick, thumbnail, name over path (each on one line, cut in the
// middle), modification date, size, and the reveal and trash buttons. The roles come
// from the view model's sorted list; the row only reports what the user pressed.
Item {
    id: root
    required property string fileId
    required property string path
    required property string name
    required property var sizeBytes
    required property var modified
    required property bool selected
    required property bool moving
    // The last row draws no divider under it.
    property bool last: false

    signal toggled(string fileId)
    signal revealRequested(string path)
    signal trashRequested(string fileId)

    readonly property bool dated: modified !== undefined && modified !== null

    implicitHeight: Math.max(thumb.height, texts.implicitHeight) + 28
    opacity: moving ? 0.45 : 1

    Row {
        id: line
        x: 14
        y: 14
        width: root.width - 28
        height: root.height - 28
        spacing: 12

        SmartScanCheckBox {
            objectName: "checkBox"
            anchors.verticalCenter: parent.verticalCenter
            checked: root.selected
            onToggled: root.toggled(root.fileId)
        }
        FileThumbnail {
            id: thumb
            anchors.verticalCenter: parent.verticalCenter
            path: root.path
            size: 32
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            // What is left after the fixed parts and at least 12 points of free space.
            width: Math.max(0, line.width - 16 - thumb.width - dateText.width - sizeText.width - buttons.width
                                - 12 - 6 * line.spacing)
            spacing: 2
            Text {
                objectName: "fileName"
                width: parent.width
                text: Texts.oneLine(root.name)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Text {
                objectName: "filePath"
                width: parent.width
                text: Texts.oneLine(root.path)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                color: Theme.textTertiary
            }
        }
        Item {
            width: 12
            height: 1
        }
        Text {
            id: dateText
            objectName: "fileDate"
            anchors.verticalCenter: parent.verticalCenter
            width: 100
            horizontalAlignment: Text.AlignRight
            text: root.dated ? Texts.shortDate(root.modified) : "\u2014"
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            maximumLineCount: 1
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Text {
            id: sizeText
            objectName: "fileSize"
            anchors.verticalCenter: parent.verticalCenter
            width: 82
            horizontalAlignment: Text.AlignRight
            text: Texts.bytes(root.sizeBytes)
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            RowIconButton {
                objectName: "revealButton"
                symbol: "magnifyingglass.circle"
                tint: Theme.textSecondary
                help: Texts.t("action.revealInFinder")
                onClicked: root.revealRequested(root.path)
            }
            RowIconButton {
                objectName: "trashButton"
                symbol: "trash"
                tint: Theme.textSecondary
                help: Texts.t("action.moveToTrash")
                onClicked: root.trashRequested(root.fileId)
            }
        }
    }

    Rectangle {
        objectName: "rowDivider"
        visible: !root.last
        anchors.bottom: parent.bottom
        x: 14
        width: root.width - 14
        height: 1
        color: Theme.separatorColor
    }
}
