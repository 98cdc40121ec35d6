import QtQuick
import QtQuick.Controls
import Brinmoor

// The Shredder screen: the shared queue with its warning, the buttons that shred it or
// the Trash after asking, and a drop zone; files and folders dropped anywhere on the
// screen are queued. The screen keeps only which question is open and whether a drag
// hovers.
Item {
    id: root
    required property ShredderViewModel vm

    property bool showConfirm: false
    property bool showShredTrashConfirm: false
    property bool isDropTargeted: false

    readonly property int count: ShredQueue.count
    readonly property bool hasItems: count > 0
    readonly property string totalText: Texts.bytes(ShredQueue.totalBytes)
    readonly property string shredCountText: Texts.t("shredder.action.shredCount", [count])

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Shredder")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("shredder.subtitle")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
    }

    ZelvieInlineBar {
        id: inlineBar
        objectName: "inlineBar"
        anchors.top: header.bottom
        width: parent.width
        height: implicitHeight
        hasContext: root.hasItems
    }

    Row {
        id: actions
        anchors.top: inlineBar.bottom
        x: 24
        spacing: 10
        ProminentGlassButton {
            objectName: "shredButton"
            tint: Theme.systemRed
            symbol: "flame.fill"
            text: root.hasItems ? root.shredCountText : Texts.t("shredder.action.shred")
            enabled: root.hasItems
            onClicked: root.hasItems ? root.showConfirm = true : root.vm.hintEmptyQueue()
        }
        SecondaryGlassButton {
            objectName: "binButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "trash"
            text: Texts.t("shredder.action.emptyBin")
            onClicked: root.showShredTrashConfirm = true
        }
    }

    BrinmoorCard {
        id: warning
        objectName: "warningCard"
        visible: root.hasItems
        anchors.top: actions.bottom
        anchors.topMargin: 8
        x: 24
        width: parent.width - 48
        height: visible ? implicitHeight : 0
        padding: 12
        Column {
            spacing: 5
            Item {
                width: parent.width
                height: warningTitle.implicitHeight
                Row {
                    id: warningTitle
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle.fill"
                        size: 14
                        color: Theme.systemOrange
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.t("shredder.confirm.title")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontHeadline
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                }
                Text {
                    objectName: "warningTotal"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.totalText
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
            }
            Text {
                objectName: "warningBody"
                width: parent.width
                text: Texts.t("shredder.confirm.body", [root.totalText])
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
            Text {
                width: parent.width
                text: Texts.t("shredder.confirm.overwrite")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }
        }
    }

    Item {
        id: area
        anchors.top: warning.visible ? warning.bottom : actions.bottom
        anchors.topMargin: 8
        anchors.bottom: addButton.top
        width: parent.width
        clip: true

        // The explainer while nothing is queued.
        Column {
            objectName: "explainer"
            visible: !root.hasItems
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            spacing: 14
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "flame.fill"
                size: 40
                color: Theme.systemRed
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.t("shredder.idle.title")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontTitle3
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                text: Texts.t("shredder.idle.body")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            ShredderDropZone {
                objectName: "dropZone"
                width: parent.width
                targeted: root.isDropTargeted
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.t("shredder.time")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
            Text {
                objectName: "feedback"
                visible: root.vm.hasFeedback
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.vm.feedback
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCallout
                color: Theme.systemGreen
            }
        }

        // The queue, under the drop zone.
        Flickable {
            objectName: "queue"
            visible: root.hasItems
            anchors.fill: parent
            contentHeight: queueColumn.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: queueColumn
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 14
                ShredderDropZone {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 440)
                    targeted: root.isDropTargeted
                }
                BrinmoorCard {
                    width: parent.width
                    Column {
                        Repeater {
                            model: ShredQueue.items
                            delegate: Item {
                                id: queueRow
                                required property var modelData
                                required property int index
                                objectName: "queueRow"
                                width: parent.width
                                height: rowContent.implicitHeight + 28
                                Row {
                                    id: rowContent
                                    x: 14
                                    y: 14
                                    width: parent.width - 28
                                    spacing: 12
                                    SymbolIcon {
                                        id: docIcon
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "doc"
                                        size: 15
                                        color: Theme.textSecondary
                                    }
                                    Column {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - docIcon.width - rowSize.width - removeButton.width - 36
                                        spacing: 2
                                        Text {
                                            width: parent.width
                                            text: Texts.oneLine(queueRow.modelData.name)
                                            textFormat: Text.PlainText
                                            elide: Text.ElideMiddle
                                            maximumLineCount: 1
                                            font.pixelSize: Theme.fontBody
                                            color: Theme.textPrimary
                                        }
                                        Text {
                                            objectName: "queueNote"
                                            readonly property string note: root.vm ? root.vm.queueNote(queueRow.modelData.path) : ""
                                            visible: note.length > 0
                                            width: parent.width
                                            text: Texts.t("shredder.queue.kept", [note])
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font.pixelSize: Theme.fontCaption
                                            color: Theme.systemOrange
                                        }
                                        Text {
                                            width: parent.width
                                            text: Texts.oneLine(queueRow.modelData.path)
                                            textFormat: Text.PlainText
                                            elide: Text.ElideMiddle
                                            maximumLineCount: 1
                                            font.pixelSize: Theme.fontCaption
                                            color: Theme.textTertiary
                                        }
                                    }
                                    Text {
                                        id: rowSize
                                        objectName: "rowSize"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: Texts.bytes(queueRow.modelData.sizeBytes)
                                        textFormat: Text.PlainText
                                        font.family: Theme.digitsFontFamily
                                        font.pixelSize: Theme.fontCallout
                                        color: Theme.textSecondary
                                    }
                                    AbstractButton {
                                        id: removeButton
                                        objectName: "removeQueued"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 18
                                        height: 18
                                        contentItem: SymbolIcon { name: "xmark.circle.fill"; size: 15; color: Theme.textSecondary }
                                        background: Item {}
                                        onClicked: ShredQueue.remove(queueRow.modelData.id)
                                    }
                                }
                                Rectangle {
                                    visible: queueRow.index < root.count - 1
                                    anchors.bottom: parent.bottom
                                    x: 14
                                    width: parent.width - 28
                                    height: 1
                                    color: Theme.separatorColor
                                    opacity: 0.6
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ScanActionButton {
        id: addButton
        objectName: "addButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: "idle"
        title: root.hasItems ? Texts.t("shredder.action.addFilesQueued", [root.count]) : Texts.t("shredder.action.addFiles")
        onActivated: root.vm.chooseFilesToShred()
    }

    // Files and folders dropped anywhere on the screen; only local files are taken.
    DropArea {
        id: drop
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => {
            const local = drag.urls.some(u => String(u).startsWith("file:"))
            drag.accepted = local
            root.isDropTargeted = local
        }
        onExited: root.isDropTargeted = false
        onDropped: (dropEvent) => {
            root.isDropTargeted = false
            root.vm.addDropped(dropEvent.urls)
            dropEvent.accept(Qt.CopyAction)
        }
    }

    FoldersConfirmDialog {
        objectName: "confirmQueue"
        anchors.fill: parent
        visible: root.showConfirm
        // Asked from the plan of the queue: count, size, names, and what is kept and why.
        readonly property var question: visible && root.vm ? root.vm.shredQuestion() : ({})
        title: Texts.t("shredder.confirm.title")
        message: question.body !== undefined ? question.body : Texts.t("shredder.confirm.body", [root.totalText])
        confirmText: root.shredCountText
        onConfirmed: {
            root.showConfirm = false
            root.vm.shred()
        }
        onCancelled: root.showConfirm = false
    }
    FoldersConfirmDialog {
        objectName: "confirmBin"
        anchors.fill: parent
        visible: root.showShredTrashConfirm
        title: Texts.t("shredder.confirm.binTitle")
        message: Texts.t("shredder.confirm.binBody")
        confirmText: Texts.t("shredder.action.emptyBin")
        onConfirmed: {
            root.showShredTrashConfirm = false
            root.vm.emptyMacBin()
        }
        onCancelled: root.showShredTrashConfirm = false
    }
}
