import QtQuick
import QtQuick.Controls
import Brinmoor

// The Updates tab: the updates found, one section per source (the store first).
Item {
    id: root
    required property UninstallerViewModel vm

    readonly property var updates: vm.updates
    readonly property var sources: [
        { "id": "appStore", "symbol": "storefront" },
        { "id": "independent", "symbol": "arrow.down.circle" },
        { "id": "flatpak", "symbol": "shippingbox", "key": "apps.source.flatpak" },
        { "id": "packages", "symbol": "internaldrive", "key": "apps.source.packages" }
    ]
    function ofSource(source) { return root.updates.filter(u => u.source === source) }

    Row {
        objectName: "checking"
        visible: root.vm.isCheckingUpdates && root.updates.length === 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        spacing: 8
        BusyIndicator { width: 18; height: 18; running: parent.visible }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.t("apps.checkingUpdates")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            color: Theme.textSecondary
        }
    }
    AppsEmptyState {
        objectName: "upToDate"
        anchors.fill: parent
        visible: !root.vm.isCheckingUpdates && root.updates.length === 0
        icon: "checkmark.circle"
        message: Texts.t("apps.empty.upToDate")
    }
    Flickable {
        anchors.fill: parent
        visible: root.updates.length > 0
        contentHeight: sections.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: sections
            x: 24; y: 24
            width: root.width - 48
            spacing: 18
            Repeater {
                model: root.sources
                delegate: Column {
                    required property var modelData
                    readonly property var rows: root.ofSource(modelData.id)
                    objectName: "section_" + modelData.id
                    visible: rows.length > 0
                    width: sections.width
                    spacing: 10
                    Row {
                        spacing: 6
                        SymbolIcon { name: modelData.symbol; size: 15; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: modelData.key ? (Texts.language === "" ? "" : Texts.t(modelData.key))
                                  : modelData.id === "appStore" ? "App Store" : "Independent"
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontHeadline
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(rows.length)
                            textFormat: Text.PlainText
                            font.family: Theme.digitsFontFamily
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textSecondary
                        }
                    }
                    BrinmoorCard {
                        width: parent.width
                        height: rowColumn.implicitHeight
                        Column {
                            id: rowColumn
                            width: parent.width
                            Repeater {
                                model: rows
                                delegate: UpdateRow {
                                    required property var modelData
                                    required property int index
                                    width: rowColumn.width
                                    update: modelData
                                    message: root.vm.updateMessages[modelData.id] || ""
                                    divider: index < rows.length - 1
                                    onUpdateRequested: root.vm.openUpdateID(modelData.id)
                                    onOpenRequested: root.vm.openPath(modelData.appPath)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
