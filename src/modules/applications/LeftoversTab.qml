import QtQuick
import QtQuick.Controls
import Brinmoor

// The Leftovers tab: what removed applications left behind, filtered (all, AI, other)
// and sorted; each row moves its item to the Trash at once (the result line offers
// Undo); shredding one and Delete All ask first.
Item {
    id: root
    required property UninstallerViewModel vm
    signal deleteAllRequested()
    // Shredding one leftover is asked first.
    signal shredRequested(string id)

    readonly property var shown: vm.filteredOrphans
    readonly property int total: vm.orphanedLeftovers.length

    ScanProgressView {
        objectName: "leftoverProgress"
        anchors.fill: parent
        visible: root.vm.isScanningLeftovers
        label: Texts.t("apps.progress.leftovers")
        activity: ScanActivity
    }
    AppsEmptyState {
        objectName: "noLeftovers"
        anchors.fill: parent
        visible: !root.vm.isScanningLeftovers && root.total === 0
        icon: "checkmark.seal.fill"
        message: Texts.t("apps.empty.leftovers")
    }
    Item {
        objectName: "leftoversView"
        anchors.fill: parent
        visible: !root.vm.isScanningLeftovers && root.total > 0

        Item {
            id: toolbar
            x: 24; y: 8
            width: root.width - 48
            height: 34
            GlassTabBar {
                id: filterBar
                objectName: "leftoverFilter"
                anchors.verticalCenter: parent.verticalCenter
                items: ["all", "ai", "other"]
                selection: root.vm.leftoverFilter
                title: function (item) { return Texts.t("apps.leftoverFilter." + item) }
                onActivated: (item) => root.vm.leftoverFilter = item
            }
            AppsMenuButton {
                anchors.left: filterBar.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.up.arrow.down"
                text: Texts.t("apps.sortLabel", [Texts.t("apps.sort." + root.vm.leftoverSort)])
                choices: ["size", "name"].map(v => ({ "value": v, "title": Texts.t("apps.sort." + v) }))
                onChosen: (value) => root.vm.leftoverSort = value
            }
            ProminentGlassButton {
                objectName: "deleteAll"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.shown.length > 0
                tint: Theme.systemRed
                symbol: "trash"
                text: Texts.t("action.deleteAll")
                onClicked: root.deleteAllRequested()
            }
        }
        Text {
            id: summary
            objectName: "leftoverSummary"
            anchors.top: toolbar.bottom
            anchors.topMargin: 16
            x: 24
            text: {
                switch (root.vm.leftoverFilter) {
                case "ai": return Texts.t("uninstall.filter.ai", [root.shown.length])
                case "other": return Texts.t("uninstall.filter.other", [root.shown.length])
                default: return Texts.t("uninstall.filter.all", [root.total, root.vm.aiOrphanCount])
                }
            }
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
        AppsEmptyState {
            objectName: "noneInCategory"
            anchors.top: summary.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: root.shown.length === 0
            icon: "checkmark.seal.fill"
            message: Texts.t("apps.empty.leftoversFiltered")
        }
        ListView {
            id: list
            objectName: "leftoverList"
            anchors.top: summary.bottom
            anchors.topMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: 24
            width: root.width - 48
            visible: root.shown.length > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.shown
            delegate: LeftoverRow {
                required property var modelData
                required property int index
                width: list.width
                item: modelData
                divider: index < root.shown.length - 1
                onRevealRequested: root.vm.revealPath(modelData.path)
                onDeleteRequested: (shred) => {
                    if (shred)
                        root.shredRequested(modelData.id)
                    else
                        root.vm.deleteOrphanIDs([modelData.id], false)
                }
            }
        }
    }
}
