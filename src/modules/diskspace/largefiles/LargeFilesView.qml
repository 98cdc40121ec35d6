import QtQuick
import QtQuick.Controls
import Brinmoor

// The Large & Old Files screen: header, assistant bar, the controls row (mode, volumes,
// choose folder, type filter, sort), the idle view or the results with the progress
// over them, and the scan button. It keeps no state: everything shown is the view
// model's. A row's own button moves its file at once (Undo brings it back); moving
// several ticked files asks first, with what they free on disk.
Item {
    id: root
    required property LargeFilesViewModel vm

    // The question before several ticked files move; empty while none is asked.
    property var question: ({})
    readonly property bool scanning: vm.isScanning
    readonly property bool scanned: vm.hasScanned
    readonly property bool anyResults: vm.resultCount > 0
    readonly property string stateName: !scanned ? (scanning ? "firstScan" : "idle")
                                                 : scanning ? "rescan"
                                                 : anyResults ? "results" : "nothingFound"
    readonly property string statusText: Texts.t("large.status.result",
                                                 [vm.filteredCount, Texts.bytes(vm.filteredTotalBytes)])

    readonly property var sortKeys: ({ "Size": "large.sort.size", "Date": "large.sort.date", "Name": "large.sort.name" })

    // A new mode searches the home folder at once; the mode already shown starts nothing.
    function chooseMode(mode) {
        if (mode === root.vm.mode)
            return
        root.vm.mode = mode
        root.vm.scanHome()
    }

    // The Volumes menu as of now: Home, then the mounted volumes (asked anew each time).
    property var volumeEntries: []
    function refreshVolumes() {
        const volumes = root.vm.volumeLocations()
        let entries = [{ "title": Texts.t("large.home"), "value": "" }]
        if (volumes.length > 0) {
            entries.push({ "divider": true })
            for (let i = 0; i < volumes.length; ++i)
                entries.push({ "title": volumes[i].title, "value": volumes[i].path })
        }
        root.volumeEntries = entries
    }
    function chooseVolume(path) {
        if (path === "")
            root.vm.scanHome()
        else
            root.vm.scan(path)
    }

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            width: header.width - 48
            text: Texts.t("module.Large & Old Files")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("large.subtitle")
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
        hasContext: root.anyResults
    }

    Row {
        id: controls
        objectName: "controls"
        anchors.top: inlineBar.bottom
        x: 24
        width: parent.width - 48
        spacing: 10
        z: 2
        GlassTabBar {
            objectName: "modeTabs"
            anchors.verticalCenter: parent.verticalCenter
            items: ["Largest", "Oldest"]
            selection: root.vm.mode
            title: function (item) { return Texts.t(item === "Largest" ? "large.mode.largest" : "large.mode.oldest") }
            onActivated: (item) => root.chooseMode(item)
        }
        DuplicatesMenu {
            objectName: "volumesMenu"
            anchors.verticalCenter: parent.verticalCenter
            label: Texts.t("large.volumes")
            symbol: "externaldrive"
            entries: root.volumeEntries
            refresh: root.refreshVolumes
            onChosen: (value) => root.chooseVolume(value)
        }
        SecondaryGlassButton {
            objectName: "chooseFolder"
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.t("large.chooseFolder")
            onClicked: root.vm.chooseFolderAndScan()
        }
        DuplicatesMenu {
            objectName: "typeMenu"
            anchors.verticalCenter: parent.verticalCenter
            label: Texts.t("apps.filterLabel", [root.vm.typeFilterTitle])
            symbol: "line.3.horizontal.decrease.circle"
            entries: root.vm.typeFilterItems()
            onChosen: (value) => root.vm.typeFilter = value
        }
        DuplicatesMenu {
            objectName: "sortMenu"
            anchors.verticalCenter: parent.verticalCenter
            label: Texts.t("apps.sortLabel", [Texts.t(root.sortKeys[root.vm.sort])])
            symbol: "arrow.up.arrow.down"
            entries: ["Size", "Date", "Name"].map(s => ({ "title": Texts.t(root.sortKeys[s]), "value": s }))
            onChosen: (value) => root.vm.sort = value
        }
    }

    Item {
        id: area
        objectName: "contentArea"
        anchors.top: controls.bottom
        anchors.topMargin: 8
        anchors.bottom: removalResult.top
        anchors.bottomMargin: 12
        width: parent.width
        clip: true

        ModuleIdleState {
            objectName: "idleState"
            anchors.fill: parent
            visible: root.stateName === "idle"
            tint: Theme.systemTeal
            icon: "hourglass"
            title: Texts.t("large.idle.title")
            message: Texts.t("large.idle.body")
        }

        // A search that found nothing, or whose files have all been removed: the page
        // says so instead of standing empty.
        ModuleIdleState {
            objectName: "nothingFound"
            anchors.fill: parent
            visible: root.stateName === "nothingFound"
            tint: Theme.systemGreen
            icon: "checkmark.circle"
            title: Texts.t("large.status.none")
            message: Texts.t("large.none.body")
        }

        Flickable {
            id: scroll
            objectName: "resultsScroll"
            anchors.fill: parent
            visible: root.stateName !== "idle"
            contentWidth: width
            contentHeight: results.visible ? results.implicitHeight + 48 : 0
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: results
                objectName: "resultsSection"
                x: 24
                y: 24
                width: scroll.width - 48
                spacing: 16
                visible: root.scanned && root.anyResults

                Item {
                    objectName: "selectionButtons"
                    width: results.width
                    height: Math.max(selectAll.implicitHeight, moveSelected.implicitHeight)
                    Row {
                        spacing: 10
                        SecondaryGlassButton {
                            id: selectAll
                            objectName: "selectAll"
                            text: Texts.t("smart.action.selectAll")
                            onClicked: root.vm.selectAll()
                        }
                        SecondaryGlassButton {
                            objectName: "deselectAll"
                            text: Texts.t("smart.action.deselectAll")
                            onClicked: root.vm.selectedFileIDs = []
                        }
                    }
                    SecondaryGlassButton {
                        id: moveSelected
                        objectName: "moveSelected"
                        anchors.right: parent.right
                        text: Texts.t("large.action.moveSelected")
                        symbol: "trash"
                        enabled: root.vm.selectedCount > 0
                        contentItem: ButtonLabel {
                            text: moveSelected.text
                            symbol: moveSelected.symbol
                            font: moveSelected.font
                            color: Theme.systemRed
                            spacing: 5
                        }
                        onClicked: {
                            if (root.vm.selectedCount > 1)
                                root.question = root.vm.selectionQuestion()
                            else
                                root.vm.trashSelected()
                        }
                    }
                }

                BrinmoorCard {
                    id: card
                    objectName: "resultsCard"
                    width: results.width
                    height: list.implicitHeight
                    Column {
                        id: list
                        width: card.width
                        Item {
                            width: list.width
                            height: status.implicitHeight + 28
                            Text {
                                id: status
                                objectName: "status"
                                x: 14
                                y: 14
                                width: parent.width - 28
                                text: root.statusText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontCallout
                                color: Theme.textSecondary
                            }
                        }
                        Rectangle {
                            objectName: "statusDivider"
                            width: list.width
                            height: 1
                            color: Theme.separatorColor
                        }
                        Repeater {
                            id: rows
                            objectName: "rows"
                            model: root.vm.sortedResults
                            delegate: LargeFileRow {
                                required property int index
                                width: list.width
                                last: index === rows.count - 1
                                onToggled: (fileId) => root.vm.toggleSelection(fileId)
                                onRevealRequested: (path) => root.vm.reveal(path)
                                onTrashRequested: (fileId) => root.vm.trash(fileId)
                            }
                        }
                        Item {
                            objectName: "emptyType"
                            visible: root.vm.sortedResults.count === 0
                            width: list.width
                            height: visible ? emptyText.implicitHeight + 40 : 0
                            Text {
                                id: emptyText
                                anchors.centerIn: parent
                                width: parent.width - 40
                                horizontalAlignment: Text.AlignHCenter
                                text: Texts.t("large.empty.type")
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Theme.fontCallout
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.scanning
            label: Texts.t("large.progress")
            activity: ScanActivity
        }
    }

    ScanActionButton {
        id: actionButton
        objectName: "actionButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: root.scanning ? "working" : root.scanned ? "done" : "idle"
        title: root.scanning ? Texts.t(root.vm.mode === "Oldest" ? "large.action.scanningOld" : "large.action.scanningLarge")
             : root.scanned ? Texts.t("large.action.scanAgain")
             : Texts.t("large.action.scanFiles")
        caption: root.scanning || !root.scanned ? ""
               : root.anyResults ? root.statusText : Texts.t("large.status.none")
        onActivated: root.vm.scanHome()
    }

    ModalAlert {
        objectName: "moveSelectedConfirm"
        anchors.fill: parent
        visible: root.question.title !== undefined
        title: root.question.title !== undefined ? root.question.title : ""
        message: root.question.body !== undefined ? root.question.body : ""
        buttons: [
            { "text": Texts.t("large.action.moveSelected"), "role": "destructive", "action": "move" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            root.question = ({})
            if (action === "move")
                root.vm.trashSelected()
        }
    }

    // What the last move did, with Undo.
    RemovalResultBar {
        id: removalResult
        objectName: "removalResult"
        anchors.bottom: actionButton.top
        anchors.bottomMargin: visible ? 10 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        result: root.vm ? root.vm.lastRemoval : ({})
    }
}
