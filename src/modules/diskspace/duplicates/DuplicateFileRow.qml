import QtQuick
import QtQuick.Controls
import Brinmoor

// One file of a duplicate or similar-image card: thumbnail, name over path (cut in the
// middle), size, the relative date when the file has one, and the keep, show and remove
// buttons. `file` is a map of the view model's card lists. A member that cannot be
// removed by itself says why under its path and has no remove button; one whose name
// has no exact text form is neither shown by path nor previewed.
Item {
    id: root
    required property var file
    required property DuplicateFinderViewModel vm
    property bool similar: false
    signal keep()

    readonly property bool isKeeper: file.isKeeper === true
    readonly property bool dated: file.modified !== undefined && file.modified !== null
    readonly property bool removable: file.removable !== false
    readonly property bool pathIsText: file.pathIsText !== false
    readonly property string sameFileAs: file.sameFileAs ? file.sameFileAs : ""
    readonly property string note: Texts.language === "" ? ""
        : !pathIsText ? Texts.t("dup.row.nameNotText")
        : sameFileAs !== "" ? Texts.t("dup.row.sameFile", [sameFileAs]) : ""

    implicitHeight: Math.max(thumb.height, texts.implicitHeight) + 16
    width: parent ? parent.width : 600

    Row {
        id: line
        x: 14
        width: root.width - 28
        height: root.height
        spacing: 10

        FileThumbnail {
            id: thumb
            anchors.verticalCenter: parent.verticalCenter
            path: root.pathIsText ? root.file.path : ""
            size: 32
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - thumb.width - sizeText.width - (root.dated ? dateText.width + line.spacing : 0)
                   - buttons.width - 4 * line.spacing
            spacing: 2
            Text {
                objectName: "fileName"
                width: parent.width
                text: Texts.oneLine(root.file.name)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Text {
                objectName: "filePath"
                width: parent.width
                text: Texts.oneLine(root.file.path)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                color: Theme.textTertiary
            }
            Text {
                objectName: "fileNote"
                visible: root.note !== ""
                width: parent.width
                text: root.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontCaption2
                color: Theme.textSecondary
            }
        }
        Text {
            id: sizeText
            objectName: "fileSize"
            anchors.verticalCenter: parent.verticalCenter
            width: 82
            horizontalAlignment: Text.AlignRight
            text: Texts.bytes(root.file.sizeBytes)
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Text {
            id: dateText
            objectName: "fileDate"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.dated
            // At least the column's width; a longer date ("vor 2 Monaten") takes its room.
            width: Math.max(70, implicitWidth)
            horizontalAlignment: Text.AlignRight
            text: root.dated ? Texts.relativeDate(root.file.modified, "abbreviated") : ""
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            font.pixelSize: Theme.fontCaption2
            color: Theme.textSecondary
        }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            RowIconButton {
                objectName: "keepButton"
                symbol: root.isKeeper ? "star.fill" : "star"
                tint: root.isKeeper ? Theme.brandAccent : Theme.textSecondary
                help: root.isKeeper ? "This copy will be kept" : "Keep this copy when removing duplicates"
                onClicked: root.keep()
            }
            RowIconButton {
                objectName: "revealButton"
                // Hidden but keeping its place, so the columns stay aligned.
                enabled: root.pathIsText
                opacity: enabled ? 1 : 0
                symbol: "magnifyingglass.circle"
                tint: Theme.textSecondary
                help: Texts.t("action.revealInFinder")
                onClicked: root.vm.reveal(root.file.path)
            }
            RowIconButton {
                objectName: "removeButton"
                enabled: root.removable
                opacity: enabled ? 1 : 0
                symbol: "trash"
                tint: Theme.textSecondary
                help: Texts.t("action.moveToTrash")
                onClicked: root.vm.requestDelete(root.file.id, root.similar)
            }
        }
    }
}
