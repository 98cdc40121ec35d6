import QtQuick
import QtQuick.Controls
import Brinmoor

// The Duplicates screen: header, assistant bar, the controls row (location, sort, type,
// Remove All, mode), the shown mode's idle view or results with the progress over them,
// and the scan button. It owns only whether the bulk confirmation is open; everything
// else is the view model's.
Item {
    id: root
    required property DuplicateFinderViewModel vm
    // The granted folders; the screen takes nothing from them.
    property var access: null

    property bool showBulkDelete: false

    readonly property bool similarMode: vm.mode === "Similar"
    readonly property bool scanned: similarMode ? vm.hasScannedSimilar : vm.hasScanned
    readonly property bool anyGroups: vm.groupCount > 0 || vm.similarGroupCount > 0
    readonly property bool scanning: vm.isScanning || vm.isScanningSimilar
    readonly property var shownGroups: similarMode ? vm.sortedSimilarGroups : vm.sortedGroups
    // The assistant's attribution panel, in the results list's header while it is shown.
    readonly property Item attributionPanel: scroll.headerItem ? scroll.headerItem.attributionPanel : null

    readonly property string phase: {
        if (similarMode)
            return vm.isScanningSimilar ? "working" : vm.hasScannedSimilar ? "done" : "idle"
        return vm.isScanning ? "working" : vm.hasScanned ? "done" : "idle"
    }
    readonly property string phaseTitle: {
        if (similarMode)
            return Texts.t(vm.isScanningSimilar ? "dup.phase.similarScanning"
                           : vm.hasScannedSimilar ? "dup.phase.scanAgain" : "dup.phase.similarScan")
        return Texts.t(vm.isScanning ? "dup.phase.scanning" : vm.hasScanned ? "dup.phase.scanAgain" : "dup.phase.scan")
    }
    readonly property string phaseCaption: {
        if (phase !== "done")
            return ""
        if (similarMode)
            return vm.similarGroupCount > 0 ? Texts.t("dup.phase.similarGroups", [vm.similarGroupCount])
                                            : Texts.t("dup.phase.similarNone")
        return vm.groupCount > 0 ? Texts.t("dup.phase.groups", [vm.groupCount, Texts.bytes(vm.wastedBytes)])
                                 : Texts.t("dup.phase.none")
    }

    // The location menu's entries as of now: the home folder, the mounted volumes (asked
    // anew every time), the folder chooser.
    property var locationEntries: []
    function refreshLocations() {
        const volumes = vm.volumeLocations()
        let entries = [{ "title": Texts.t("large.home"), "value": "home" }]
        if (volumes.length > 0) {
            entries.push({ "divider": true })
            for (let i = 0; i < volumes.length; ++i)
                entries.push({ "title": volumes[i].title, "value": "volume:" + volumes[i].path })
        }
        entries.push({ "divider": true })
        entries.push({ "title": Texts.t("large.chooseFolder"), "value": "choose" })
        locationEntries = entries
    }
    function chooseLocation(value) {
        if (value === "home")
            vm.scanHome()
        else if (value === "choose")
            vm.chooseFoldersAndScan()
        else if (value.startsWith("volume:"))
            vm.scan(value.substring(7))
    }
    function startScan() {
        if (root.similarMode)
            vm.scanSimilarHome()
        else
            vm.scanHome()
    }

    readonly property var sortTitles: ({
        "Largest Waste": "dup.sort.largestWaste", "Newest": "dup.sort.newest",
        "Oldest": "dup.sort.oldest", "Name": "dup.sort.name"
    })
    readonly property var typeNames: ["All types", "Images", "Videos", "Audio", "Documents", "Archives", "Code", "Other"]

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Duplicates")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("dup.subtitle")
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
        hasContext: root.anyGroups
    }

    Row {
        id: controls
        objectName: "controls"
        anchors.top: inlineBar.bottom
        x: 24
        spacing: 10
        z: 2
        DuplicatesMenu {
            id: locationMenu
            objectName: "locationMenu"
            label: Texts.t("dup.location")
            symbol: "folder"
            entries: root.locationEntries
            refresh: root.refreshLocations
            onChosen: (value) => root.chooseLocation(value)
        }
        DuplicatesMenu {
            objectName: "sortMenu"
            label: Texts.t("apps.sortLabel", [Texts.t(root.sortTitles[root.vm.sort])])
            symbol: "arrow.up.arrow.down"
            entries: ["Largest Waste", "Newest", "Oldest", "Name"].map(s => ({ "title": s, "value": s }))
            onChosen: (value) => root.vm.sort = value
        }
        DuplicatesMenu {
            objectName: "typeMenu"
            label: Texts.t("dup.typeLabel", [Texts.t(root.typeKey(root.vm.typeFilter))])
            symbol: "line.3.horizontal.decrease.circle"
            entries: root.typeNames.map(s => ({ "title": s, "value": s }))
            onChosen: (value) => root.vm.typeFilter = value
        }
        SecondaryGlassButton {
            id: removeAll
            objectName: "removeAll"
            text: Texts.t("dup.action.removeAll")
            symbol: "trash"
            enabled: root.anyGroups
            contentItem: ButtonLabel {
                text: removeAll.text
                symbol: removeAll.symbol
                font: removeAll.font
                color: Theme.systemRed
                spacing: 5
            }
            ToolTip.visible: hovered
            ToolTip.text: Texts.t("dup.help.keepOne")
            ToolTip.delay: 500
            onClicked: root.showBulkDelete = true
        }
        GlassTabBar {
            objectName: "modeTabs"
            anchors.verticalCenter: parent.verticalCenter
            items: ["Exact", "Similar"]
            selection: root.vm.mode
            title: function (item) { return Texts.t(item === "Exact" ? "dup.mode.exact" : "dup.mode.similar") }
            onActivated: (item) => root.vm.mode = item
        }
    }

    function typeKey(raw) {
        const keys = { "All types": "filetype.all", "Images": "filetype.images", "Videos": "filetype.video",
                       "Audio": "filetype.audio", "Documents": "filetype.documents", "Archives": "filetype.archives",
                       "Code": "filetype.code", "Other": "filetype.other" }
        return keys[raw] || "filetype.all"
    }

    Item {
        id: area
        objectName: "contentArea"
        anchors.top: controls.bottom
        anchors.topMargin: 8
        anchors.bottom: actionButton.top
        anchors.bottomMargin: 12
        width: parent.width
        clip: true

        ModuleIdleState {
            objectName: "idleState"
            anchors.fill: parent
            visible: !root.scanned
            tint: Theme.systemPurple
            icon: root.similarMode ? "photo.on.rectangle.angled" : "doc.on.doc"
            title: Texts.t(root.similarMode ? "dup.idle.similarTitle" : "dup.idle.exactTitle")
            message: Texts.t(root.similarMode ? "dup.idle.similarBody" : "dup.idle.exactBody")
        }

        // The groups' cards are made as they scroll into view (a search of a large home
        // finds thousands of groups); what comes before them is the list's header.
        ListView {
            id: scroll
            objectName: "resultsScroll"
            anchors.fill: parent
            visible: root.scanned
            topMargin: 24
            bottomMargin: 24
            spacing: 16
            boundsBehavior: Flickable.StopAtBounds
            model: root.scanned ? root.shownGroups : []
            // No current card: a list keeps its current item's card made wherever it scrolls.
            currentIndex: -1

            header: Column {
                id: results
                objectName: "results"
                readonly property Item attributionPanel: attribution.item
                x: 24
                width: scroll.width - 48
                spacing: 16
                bottomPadding: 16

                // What the last removal did, with Undo while its items lie in the Trash:
                // after "Remove All" this is what the screen shows, never a blank page.
                RemovalResultBar {
                    objectName: "removalResult"
                    width: results.width
                    result: root.vm.lastRemoval
                }
                Text {
                    objectName: "noneLeft"
                    visible: root.scanned && (root.similarMode ? root.vm.similarGroupCount === 0 : root.vm.groupCount === 0)
                    width: results.width
                    text: Texts.t(root.similarMode ? "dup.empty.noSimilar" : "dup.empty.none")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                    topPadding: 24
                }
                Loader {
                    id: attribution
                    objectName: "attributionLoader"
                    width: results.width
                    active: !root.similarMode && root.vm.hasScanned && root.vm.groupCount > 0
                    visible: active
                    sourceComponent: DuplicateAttributionView { vm: root.vm }
                }
                Text {
                    objectName: "summary"
                    visible: root.similarMode ? (root.vm.hasScannedSimilar && root.vm.similarGroupCount > 0)
                                              : (root.vm.hasScanned && root.vm.groupCount > 0)
                    text: root.similarMode ? Texts.t("dup.phase.similarGroups", [root.shownGroups.length])
                                           : Texts.t("dup.phase.groups", [root.shownGroups.length, Texts.bytes(root.vm.wastedBytes)])
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "similarNote"
                    visible: root.similarMode && root.vm.hasScannedSimilar && root.vm.similarGroupCount > 0
                    width: results.width
                    text: Texts.t("dup.note.similar")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
                Item {
                    objectName: "emptyType"
                    readonly property bool shown: (root.similarMode ? root.vm.similarGroupCount > 0 : root.vm.groupCount > 0)
                                                  && root.shownGroups.length === 0
                    visible: shown
                    width: results.width
                    height: shown ? emptyText.implicitHeight + 40 : 0
                    Text {
                        id: emptyText
                        anchors.centerIn: parent
                        text: Texts.t("dup.empty.type")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textSecondary
                    }
                }
            }
            delegate: Loader {
                id: card
                required property var modelData
                x: 24
                width: scroll.width - 48
                sourceComponent: root.similarMode ? similarCard : exactCard
                Component {
                    id: exactCard
                    GroupCard {
                        objectName: "exactCard"
                        group: card.modelData
                        vm: root.vm
                    }
                }
                Component {
                    id: similarCard
                    SimilarGroupCard {
                        objectName: "similarCard"
                        group: card.modelData
                        vm: root.vm
                    }
                }
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.scanning
            label: root.vm.isScanningSimilar ? Texts.t("dup.phase.similarScanning") : Texts.t("dup.phase.scanning")
            activity: ScanActivity
        }
    }

    ScanActionButton {
        id: actionButton
        objectName: "actionButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: root.phase
        title: root.phaseTitle
        caption: root.phaseCaption
        onActivated: root.startScan()
    }

    ModalAlert {
        objectName: "singleConfirm"
        anchors.fill: parent
        visible: root.vm.pendingDelete.id !== undefined
        // The question names the file it is about.
        title: root.vm.pendingDelete.name !== undefined ? Texts.t("dup.confirm.deleteNamed", [root.vm.pendingDelete.name])
                                                        : Texts.t("dup.confirm.deleteTitle")
        message: Texts.t("dup.confirm.singleBody")
        buttons: [
            { "text": Texts.t("action.moveToTrash"), "role": "default", "action": "trash" },
            { "text": Texts.t("action.shredSecurely"), "role": "destructive", "action": "shred" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            if (action === "trash")
                root.vm.confirmPendingDelete(false)
            else if (action === "shred")
                root.vm.confirmPendingDelete(true)
            else
                root.vm.cancelPendingDelete()
        }
    }

    ModalAlert {
        objectName: "bulkConfirm"
        anchors.fill: parent
        visible: root.showBulkDelete
        // Asked from the plan of what goes: count, size, the first names, what stays.
        readonly property var question: visible ? root.vm.removeAllQuestion() : ({})
        title: Texts.t("dup.confirm.moveAllTitle")
        message: Texts.t("dup.confirm.moveAllBody") + (question.body !== undefined ? "\n\n" + question.body : "")
        buttons: [
            { "text": Texts.t("dup.confirm.moveAll"), "role": "destructive", "action": "moveAll" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            root.showBulkDelete = false
            if (action === "moveAll")
                root.vm.trashAllDuplicates()
        }
    }

    ModalAlert {
        objectName: "aiOffAlert"
        anchors.fill: parent
        visible: root.attributionPanel !== null && root.attributionPanel.showAIAlert
        title: Texts.t("smart.aiOffTitle")
        message: Texts.t("ai.off.analysis")
        buttons: [
            { "text": Texts.t("common.Settings"), "role": "default", "action": "settings" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            if (action === "settings")
                root.attributionPanel.openSettings()
            else
                root.attributionPanel.showAIAlert = false
        }
    }
}
