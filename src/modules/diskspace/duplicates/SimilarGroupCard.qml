import QtQuick
import Brinmoor

// One group of visually similar images: how many and their total size, and a row per
// image. The starred row is the image that Remove All keeps.
BrinmoorCard {
    id: root
    required property var group
    required property DuplicateFinderViewModel vm

    Column {
        Item {
            x: 14
            width: parent.width - 28
            height: Math.max(count.implicitHeight, total.implicitHeight) + 28
            Text {
                id: count
                objectName: "count"
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("dup.similar.count", [root.group.files.length])
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                id: total
                objectName: "total"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("dup.similar.total", [Texts.bytes(root.group.totalBytes)])
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: Theme.fontSubheadline
                color: Theme.systemOrange
            }
        }
        Repeater {
            model: root.group.files
            delegate: DuplicateFileRow {
                required property var modelData
                width: root.width
                file: modelData
                vm: root.vm
                similar: true
                onKeep: root.vm.setSimilarKeeper(root.group.id, modelData.id)
            }
        }
    }
}
