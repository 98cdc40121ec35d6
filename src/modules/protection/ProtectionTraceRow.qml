import QtQuick
import Brinmoor

// One browser or app trace: the warning sign or the safe mark, name and note, size, and
// the reveal and Trash buttons. Names and notes are shown as text.
Item {
    id: row
    required property string itemId
    required property string path
    required property string name
    required property string note
    required property string noteKey
    required property string noteBody
    required property bool leftover
    required property var sizeBytes
    required property bool warning
    required property bool last
    signal revealRequested(string path)
    signal trashRequested(string itemId)

    implicitHeight: Math.max(texts.implicitHeight, 24) + 28

    Row {
        id: line
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        width: row.width - 28
        spacing: 12

        SymbolIcon {
            objectName: row.warning ? "warningMark" : "safeMark"
            anchors.verticalCenter: parent.verticalCenter
            name: row.warning ? "exclamationmark.triangle.fill" : "checkmark.circle"
            size: 17
            color: row.warning ? Theme.systemOrange : Theme.systemGreen
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - 12 * 3 - 17 - size.width - buttons.width
            spacing: 2
            Text {
                objectName: "traceName"
                width: parent.width
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                objectName: "traceNote"
                // Known notes in the program's language; others as found.
                text: Texts.language === "" ? "" : (row.leftover ? Texts.t("privacy.trace.leftover") : "")
                                                    + (row.noteKey !== "" ? Texts.t(row.noteKey) : row.noteBody)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        Text {
            id: size
            objectName: "traceSize"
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
                objectName: "traceRevealButton"
                symbol: "magnifyingglass.circle"
                help: Texts.t("action.revealInFinder")
                onClicked: row.revealRequested(row.path)
            }
            RowIconButton {
                objectName: "traceTrashButton"
                symbol: "trash"
                help: Texts.t("action.moveToTrash")
                onClicked: row.trashRequested(row.itemId)
            }
        }
    }

    Rectangle {
        objectName: "traceDivider"
        visible: !row.last
        anchors.bottom: parent.bottom
        x: 14
        width: row.width - 14
        height: 1
        color: Theme.separatorColor
    }
}
