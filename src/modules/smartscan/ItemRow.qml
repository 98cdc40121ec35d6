import QtQuick
import QtQuick.Controls
import Brinmoor

// One found file or folder below its category's header: check box, name and path
// (shortened in the middle), a warning mark for items to review, and the size. A click
// anywhere on the row changes its selection once.
Item {
    id: root
    required property SmartScanViewModel vm
    required property string itemId
    required property string name
    required property string path
    required property double sizeBytes
    required property bool safe
    required property bool selected
    required property string warning
    required property bool lastInGroup

    implicitHeight: column.implicitHeight + 16 + (lastInGroup ? 6 : 0)

    // A slice of the category's card: its sides, and its rounded foot below the last row.
    Item {
        x: -20
        width: root.width + 40
        height: root.height + (root.lastInGroup ? 20 : 0)
        clip: true
        BrinmoorCard {
            x: 20
            y: -40
            width: root.width
            height: root.height + 40 + (root.lastInGroup ? 0 : 40)
            Item {}
        }
    }
    Rectangle {
        x: 14
        width: parent.width - 28
        height: 1
        color: Theme.separatorColor
        opacity: 0.6
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.vm.toggleItem(root.itemId)
    }

    Row {
        x: 14
        y: 8
        width: parent.width - 28
        spacing: 10
        SmartScanCheckBox {
            id: box
            anchors.verticalCenter: parent.verticalCenter
            checked: root.selected
            onToggled: root.vm.toggleItem(root.itemId)
        }
        Column {
            id: column
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - box.width - size.width - (mark.visible ? mark.width + 10 : 0) - 20
            spacing: 2
            Text {
                width: parent.width
                text: Texts.oneLine(root.name)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                text: Texts.oneLine(root.path)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                color: Theme.textTertiary
            }
        }
        SymbolIcon {
            id: mark
            visible: !root.safe
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            size: 12
            color: Theme.systemOrange
            readonly property string tip: root.warning !== "" ? root.warning : Texts.t("smart.review.tooltip")
            HoverHandler { id: markHover }
            ToolTip.visible: markHover.hovered
            ToolTip.text: mark.tip
        }
        Text {
            id: size
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.bytes(root.sizeBytes)
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
    }
}
