import QtQuick
import QtQuick.Controls
import Brinmoor

// The demo scan in progress: one cell per category, filled in for the categories whose
// items are present, under a header that counts them out of all categories.
Flickable {
    id: root
    required property SmartScanViewModel vm
    contentWidth: width
    contentHeight: stack.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds

    readonly property var cells: { Texts.language; return vm ? vm.categoryTable() : [] }
    readonly property var found: {
        const out = {}
        for (const g of (vm ? vm.groupSummaries : []))
            out[g.category] = g
        return out
    }

    Column {
        id: stack
        x: 24; y: 24
        width: root.width - 48
        spacing: 14
        Row {
            width: parent.width
            spacing: 10
            BusyIndicator {
                id: busy
                objectName: "demoBusy"
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16
                padding: 0
                running: root.visible
            }
            Text {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("smart.subtitle.scanning")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Item { width: parent.width - busy.width - heading.width - counter.width - 30; height: 1 }
            Text {
                id: counter
                objectName: "demoCounter"
                anchors.verticalCenter: parent.verticalCenter
                text: (root.vm ? root.vm.groupCount : 0) + " / " + root.cells.length
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        Grid {
            id: grid
            readonly property int cols: Math.max(1, Math.floor((width + 14) / (235 + 14)))
            width: parent.width
            columns: cols
            spacing: 14
            Repeater {
                model: root.cells
                delegate: BrinmoorCard {
                    required property var modelData
                    readonly property var group: root.found[modelData.category]
                    width: (grid.width - (grid.cols - 1) * 14) / grid.cols
                    padding: 14
                    Row {
                        spacing: 12
                        IconTile { id: tile; systemImage: modelData.icon; size: 40; color: modelData.warning ? Theme.systemOrange : Theme.brandAccent }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Text {
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontHeadline
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Text {
                                text: group ? (group.count === 1 ? Texts.t("smart.scanning.found.one")
                                                                 : Texts.t("smart.scanning.found", [group.count]))
                                              + "  " + Texts.bytes(group.total)
                                            : Texts.t("smart.subtitle.scanning")
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontCaption
                                color: group ? Theme.textSecondary : Theme.textTertiary
                            }
                        }
                    }
                }
            }
        }
    }
}
