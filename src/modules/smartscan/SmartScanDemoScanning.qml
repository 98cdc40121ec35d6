import QtQuick
import Brinmoor

// The demo scan in progress: ten category cells that fill in as their groups appear.
Flickable {
    id: root
    required property SmartScanViewModel vm
    contentWidth: width
    contentHeight: stack.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds

    readonly property var cells: { Texts.language; return vm ? vm.categoryTable().filter(c => c.category !== "aiData") : [] }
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
            Text {
                id: heading
                text: Texts.t("smart.subtitle.scanning")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Item { width: parent.width - heading.width - counter.width - 20; height: 1 }
            Text {
                id: counter
                text: (root.vm ? root.vm.groupCount : 0) + " / 10"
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
