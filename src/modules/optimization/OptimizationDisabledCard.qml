import QtQuick
import QtQuick.Layouts
import Brinmoor

// The units put aside so far, each with its Restore button. Rows take no taps.
BrinmoorCard {
    id: root
    property OptimizationViewModel vm
    readonly property var items: vm ? vm.disabledItems : []

    Column {
        width: root.width
        OptimizationSectionHeader {
            x: 14
            width: parent.width - 28
            bottomPadding: 0
            symbol: "pause.circle"
            title: Texts.t("opt.section.disabledAgents")
            count: root.items.length
        }
        Text {
            x: 14
            width: parent.width - 28
            bottomPadding: 6
            text: Texts.t("opt.section.disabledNote")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Repeater {
            model: root.items
            delegate: Item {
                id: disabledRow
                required property var modelData
                width: root.width
                implicitHeight: line.implicitHeight + 16 + 1
                height: implicitHeight
                RowLayout {
                    id: line
                    x: 14
                    y: 8
                    width: parent.width - 28
                    spacing: 10
                    SymbolIcon { name: "pause.fill"; size: Theme.fontCaption + 1; color: Theme.textSecondary }
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "name"
                            width: parent.width
                            text: disabledRow.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontBody
                            color: Theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            text: disabledRow.modelData.savedPath
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textTertiary
                        }
                        Text {
                            objectName: "note"
                            visible: text !== ""
                            width: parent.width
                            text: disabledRow.modelData.note || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                    SecondaryGlassButton {
                        id: restoreButton
                        objectName: "restoreButton"
                        text: Texts.t("opt.action.restore")
                        font.pixelSize: Theme.fontCaption + 1
                        enabled: root.vm.busyIds.indexOf(disabledRow.modelData.id) < 0
                        contentItem: ButtonLabel {
                            text: restoreButton.text
                            font: restoreButton.font
                            color: Theme.brandAccent
                        }
                        onClicked: root.vm.restore(disabledRow.modelData.id)
                    }
                }
                Rectangle {
                    objectName: "divider"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.separatorColor
                }
            }
        }
    }
}
