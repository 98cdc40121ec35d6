import QtQuick
import QtQuick.Controls
import Brinmoor

// The Clean Folders screen: the folders the module may clean, a running scan's
// progress, the findings by category with a selection per file, and at the foot either
// the scan button or the button that moves the selection to the Trash after asking.
// Everything shown comes from the view model and the granted-folder store; the screen
// keeps only whether the question is open.
Item {
    id: root
    required property FolderCleanerViewModel vm

    property bool confirmTrash: false

    readonly property bool hasItems: vm.itemCount > 0
    readonly property string trashText: Texts.t("folders.action.trash", [vm.selectedCount, Texts.bytes(vm.selectedSize)])

    // Folders granted elsewhere (Duplicates, Darud Orod) show up each time the screen does.
    Component.onCompleted: FolderAccessStore.reload()

    Column {
        id: header
        width: parent.width
        leftPadding: 24
        rightPadding: 24
        topPadding: 16
        bottomPadding: 8
        spacing: 3
        Text {
            text: Texts.t("module.Clean Folders")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            objectName: "subtitle"
            width: header.width - 48
            text: Texts.t("folders.subtitle")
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
        hasContext: root.vm.hasScanned && root.hasItems
    }

    ListView {
        id: list
        objectName: "results"
        anchors.top: inlineBar.bottom
        anchors.bottom: bottomAction.top
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.vm.list
        reuseItems: true

        header: Column {
            x: 24
            // A header that grows or shrinks (the progress card, the results head) keeps
            // the list at its top instead of sliding under the bar above it.
            onHeightChanged: if (list.contentY < list.originY + height) Qt.callLater(list.positionViewAtBeginning)
            width: list.width - 48
            topPadding: 24
            spacing: 18

            BrinmoorCard {
                objectName: "folderCard"
                width: parent.width
                padding: 14
                FolderCleanerFolderCard { vm: root.vm }
            }

            BrinmoorCard {
                objectName: "progressCard"
                visible: root.vm.isScanning
                width: parent.width
                padding: 10
                Column {
                    spacing: 5
                    Item {
                        width: parent.width
                        height: Math.max(cancelButton.implicitHeight, busy.height)
                        FoldersSpinner {
                            id: busy
                            anchors.verticalCenter: parent.verticalCenter
                            running: root.vm.isScanning
                        }
                        Text {
                            objectName: "scanningCount"
                            anchors.left: busy.right
                            anchors.leftMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.t("folders.scanningCount", [root.vm.examined])
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        SecondaryGlassButton {
                            id: cancelButton
                            objectName: "cancelScan"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.t("folders.cancel")
                            font.pixelSize: Theme.fontCaption
                            onClicked: root.vm.cancel()
                        }
                    }
                    Text {
                        visible: root.vm.currentPath !== ""
                        width: parent.width
                        text: root.vm.currentPath
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                    }
                }
            }

            Item {
                objectName: "resultsHeader"
                visible: root.hasItems
                width: parent.width
                height: visible ? Math.max(resultsTitle.implicitHeight, selectButtons.implicitHeight) : 0
                Row {
                    id: resultsTitle
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.t("folders.results")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontHeadline
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "resultCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.t("folders.resultCount", [root.vm.itemCount, Texts.bytes(root.vm.totalSize)])
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                    }
                }
                Row {
                    id: selectButtons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Repeater {
                        model: [
                            { "name": "selectAll", "text": Texts.t("folders.selectAll") },
                            { "name": "deselectAll", "text": Texts.t("folders.deselectAll") }
                        ]
                        delegate: Text {
                            required property var modelData
                            objectName: modelData.name
                            text: modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.brandAccent
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: parent.modelData.name === "selectAll" ? root.vm.selectAll() : root.vm.deselectAll()
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "emptyState"
                visible: root.vm.hasScanned && !root.hasItems
                width: parent.width
                topPadding: 22
                bottomPadding: 22
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "checkmark.circle"
                    size: 28
                    color: Theme.systemGreen
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.t("folders.empty")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    text: Texts.t("folders.emptyBody")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }
        }

        delegate: Loader {
            id: row
            required property string kind
            required property var model
            x: 24
            width: list.width - 48
            sourceComponent: kind === "section" ? sectionRow : itemRow
            Component {
                id: sectionRow
                FolderCleanerSectionHeader {
                    category: row.model.category
                    title: row.model.title
                    symbol: row.model.symbol
                    itemCount: row.model.itemCount
                    sectionBytes: row.model.sectionBytes
                }
            }
            Component {
                id: itemRow
                FolderCleanerItemRow {
                    vm: root.vm
                    itemId: row.model.itemId
                    name: row.model.name
                    path: row.model.path
                    sizeBytes: row.model.sizeBytes
                    modified: row.model.modified
                    isDiskImage: row.model.isDiskImage
                    selected: row.model.selected
                    firstInSection: row.model.firstInSection
                    lastInSection: row.model.lastInSection
                }
            }
        }

        footer: Item {
            x: 24
            width: list.width - 48
            height: (message.visible ? message.implicitHeight + 18 : 0) + 24
            Text {
                id: message
                objectName: "message"
                y: 18
                visible: root.vm.hasMessage
                width: parent.width
                text: root.vm.message
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
    }

    Item {
        id: bottomAction
        anchors.bottom: parent.bottom
        width: parent.width
        height: (root.hasItems ? trashButton.implicitHeight : scanButton.implicitHeight) + 24

        ProminentGlassButton {
            id: trashButton
            objectName: "trashButton"
            visible: root.hasItems
            x: 12
            y: 12
            width: parent.width - 24
            tint: Theme.systemRed
            symbol: "trash"
            text: root.trashText
            enabled: root.vm.selectedCount > 0
            onClicked: root.confirmTrash = true
        }
        ScanActionButton {
            id: scanButton
            objectName: "scanButton"
            visible: !root.hasItems
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            phase: root.vm.isScanning ? "working" : "idle"
            title: root.vm.isScanning ? Texts.t("folders.scanning") : Texts.t("folders.action.scan")
            onActivated: root.vm.isScanning ? root.vm.cancel() : root.vm.scan()
        }
    }

    FoldersConfirmDialog {
        objectName: "confirm"
        anchors.fill: parent
        visible: root.confirmTrash
        title: Texts.t("folders.confirm.title")
        message: Texts.t("folders.confirm.body")
        confirmText: root.trashText
        onConfirmed: {
            root.confirmTrash = false
            root.vm.trashSelected()
        }
        onCancelled: root.confirmTrash = false
    }
}
