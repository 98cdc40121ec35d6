import QtQuick
import Brinmoor

// What the screen shows before the first scan: the introduction, what cleaning means,
// and the categories the scan looks at on this system.
Flickable {
    id: root
    required property SmartScanViewModel vm
    signal explainRequested()

    contentWidth: width
    contentHeight: stack.implicitHeight + 56
    boundsBehavior: Flickable.StopAtBounds
    readonly property var table: { Texts.language; return vm ? vm.categoryTable() : [] }

    Column {
        id: stack
        x: 24; y: 24
        width: root.width - 48
        spacing: 28

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 4
            width: Math.min(500, parent.width)
            text: Texts.t("smart.idle.intro")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
        BrinmoorCard {
            width: parent.width
            padding: 14
            Row {
                spacing: 10
                SymbolIcon { id: shield; name: "checkmark.shield.fill"; size: 15; color: Theme.systemGreen }
                Text {
                    width: parent.width - shield.width - 10
                    text: Texts.t("smart.idle.explain")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
            }
        }
        Column {
            width: parent.width
            spacing: 14
            Text {
                text: Texts.t("smart.scans.title")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontTitle - 6
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Grid {
                id: grid
                readonly property int cols: Math.max(1, Math.floor((width + 14) / (235 + 14)))
                width: parent.width
                columns: cols
                spacing: 14
                Repeater {
                    model: root.table
                    delegate: BrinmoorCard {
                        required property var modelData
                        width: (grid.width - (grid.cols - 1) * 14) / grid.cols
                        padding: 14
                        Row {
                            spacing: 12
                            IconTile {
                                id: tile
                                anchors.verticalCenter: parent.verticalCenter
                                systemImage: modelData.icon
                                color: modelData.warning ? Theme.systemOrange : Theme.brandAccent
                                size: 40
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - tile.width - 12
                                spacing: 3
                                // Long names (German) wrap rather than lose their end.
                                Text {
                                    width: parent.width
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: Theme.fontHeadline
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                Text {
                                    width: parent.width
                                    text: modelData.description
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: Theme.fontCaption
                                    color: Theme.textSecondary
                                }
                            }
                        }
                    }
                }
            }
            SecondaryGlassButton {
                objectName: "explainButton"
                readonly property bool busy: root.vm.explainer.isLoading
                symbol: "questionmark.circle"
                text: Texts.t(busy ? "smart.explain.loading" : "smart.explain.button")
                enabled: !busy
                // With the assistant switched off, asking tells the user so.
                onClicked: root.explainRequested()
            }
            BrinmoorCard {
                objectName: "explainAnswer"
                visible: root.vm.explainer.hasText
                width: parent.width
                height: visible ? implicitHeight : 0
                padding: 14
                Column {
                    spacing: 10
                    Row {
                        width: parent.width
                        spacing: 10
                        SymbolIcon { name: "questionmark.circle"; size: 16; color: Theme.brandAccent }
                        MarkdownText {
                            width: parent.width - 26
                            raw: root.vm.explainer.text
                            font.pixelSize: Theme.fontCallout
                        }
                    }
                    Row {
                        spacing: 5
                        SymbolIcon { name: "exclamationmark.triangle.fill"; size: 11; color: Theme.systemOrange; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: Texts.t("smart.aiMistakes")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
    }
}
