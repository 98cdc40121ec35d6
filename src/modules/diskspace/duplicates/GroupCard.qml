import QtQuick
import Brinmoor

// One group of byte-identical files: copies and size, the verified badge, the waste with
// its bar (scaled to the largest listed waste), and a row per copy. The starred row is
// the copy that Remove All keeps.
BrinmoorCard {
    id: root
    required property var group
    required property DuplicateFinderViewModel vm

    readonly property real wasteFraction: group.wastedBytes / Math.max(vm.largestGroupWaste, 1)

    Column {
        Column {
            x: 14
            width: parent.width - 28
            topPadding: 14
            bottomPadding: 14
            spacing: 6
            Item {
                width: parent.width
                height: Math.max(copies.implicitHeight, waste.implicitHeight)
                Row {
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        id: copies
                        objectName: "copies"
                        text: Texts.t("dup.copies", [root.group.files.length, Texts.bytes(root.group.sizeBytes)])
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontHeadline
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: badge.implicitWidth + 12
                        height: badge.implicitHeight + 4
                        radius: height / 2
                        color: Theme.withOpacity(Theme.textPrimary, 0.06)
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: Texts.t("dup.verified")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption2
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                }
                Text {
                    id: waste
                    objectName: "waste"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.t("dup.wasting", [Texts.bytes(root.group.wastedBytes)])
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: Theme.fontSubheadline
                    color: Theme.systemOrange
                }
            }
            HeatBar {
                objectName: "wasteBar"
                width: parent.width
                fraction: root.wasteFraction
                tint: Theme.systemPurple
            }
        }
        Repeater {
            model: root.group.files
            delegate: DuplicateFileRow {
                required property var modelData
                width: root.width
                file: modelData
                vm: root.vm
                similar: false
                onKeep: root.vm.setKeeper(root.group.id, modelData.id)
            }
        }
    }
}
