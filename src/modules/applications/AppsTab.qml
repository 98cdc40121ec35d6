import QtQuick
import QtQuick.Controls
import Brinmoor

// The Apps tab: search, sort and filter, the list of applications with their tick
// boxes and sizes, and the panel of the application clicked with its leftovers.
Item {
    id: root
    required property UninstallerViewModel vm
    signal uninstallRequested()

    readonly property var apps: vm.filteredApps
    readonly property bool hasSelection: vm.hasSelectedApp
    readonly property var shown: vm.selectedApp

    Row {
        id: toolbar
        x: 24
        width: root.width - 48
        height: 34
        spacing: 10

        TextField {
            id: search
            objectName: "search"
            width: 200
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: Texts.t("apps.search")
            placeholderTextColor: Theme.textTertiary
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBody
            leftPadding: 10
            rightPadding: 10
            background: Rectangle {
                implicitHeight: 28
                radius: 7
                color: Theme.controlFill
                border.width: 1
                border.color: search.activeFocus ? Theme.brandAccent : Theme.controlBorder
            }
            text: root.vm.searchText
            onTextEdited: root.vm.searchText = text
        }
        AppsMenuButton {
            objectName: "sortMenu"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "arrow.up.arrow.down"
            text: Texts.t("apps.sortLabel", [Texts.t("apps.sort." + root.vm.sort)])
            choices: ["name", "size", "installDate", "lastUsed"].map(v => ({ "value": v, "title": Texts.t("apps.sort." + v) }))
            onChosen: (value) => root.vm.sort = value
        }
        AppsMenuButton {
            objectName: "filterMenu"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "line.3.horizontal.decrease.circle"
            text: Texts.t("apps.filterLabel", [Texts.t("apps.filter." + root.vm.filter)])
            choices: ["all", "appStore", "downloaded"].map(v => ({ "value": v, "title": Texts.t("apps.filter." + v) }))
            onChosen: (value) => root.vm.filter = value
        }
    }
    // What the last uninstall could not remove stays listed; this says so.
    Text {
        objectName: "notRemoved"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: toolbar.verticalCenter
        width: Math.max(0, root.width - 48 - 560)
        visible: root.vm.selectedCount === 0 && root.vm.notRemoved.length > 0
        horizontalAlignment: Text.AlignRight
        text: Texts.language === "" ? "" : Texts.t("apps.notRemoved", [root.vm.notRemoved.length, root.vm.notRemoved.join(", ")])
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.fontCaption
        color: Theme.systemRed
    }
    ProminentGlassButton {
        objectName: "uninstallButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: toolbar.verticalCenter
        visible: root.vm.selectedCount > 0
        tint: Theme.systemRed
        symbol: "trash"
        text: Texts.t("apps.uninstallSelected", [root.vm.selectedCount])
        onClicked: root.uninstallRequested()
    }

    Item {
        id: listRow
        anchors.top: toolbar.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        x: 24
        width: root.width - 48

        BrinmoorCard {
            id: listCard
            objectName: "listColumn"
            width: root.hasSelection ? Math.max(280, Math.min(420, listRow.width * 0.45)) : listRow.width
            height: listRow.height
            ListView {
                id: list
                objectName: "appList"
                width: listCard.width
                height: listCard.height
                clip: true
                topMargin: 2
                bottomMargin: 2
                model: root.apps
                boundsBehavior: Flickable.StopAtBounds
                delegate: AppRow {
                    required property var modelData
                    width: list.width
                    app: modelData
                    maxSize: root.vm.maxAppSize
                    ticked: root.vm.selectedAppIDs.indexOf(modelData.id) >= 0
                    current: root.hasSelection && root.shown.id === modelData.id
                    onToggled: root.vm.toggleApp(modelData.id)
                    onClicked: root.vm.selectApp(modelData.id)
                }
            }
            AppsEmptyState {
                objectName: "emptySearch"
                width: listCard.width
                height: listCard.height
                visible: root.apps.length === 0
                icon: "magnifyingglass"
                message: Texts.t("apps.empty.search")
            }
        }

        BrinmoorCard {
            objectName: "infoPanel"
            visible: root.hasSelection
            x: listCard.width + 12
            width: listRow.width - listCard.width - 12
            height: listRow.height
            Flickable {
                width: parent.width
                height: parent.height
                contentHeight: info.implicitHeight + 36
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                AppInfoPanel {
                    id: info
                    x: 18; y: 18
                    width: parent.width - 36
                    app: root.shown
                    leftovers: root.vm.leftovers
                }
            }
        }
    }
}
