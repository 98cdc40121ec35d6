import QtQuick
import Brinmoor

// One listed file inside its section's card: the selection mark, the kind symbol, name
// and path (shortened in the middle), the date when there is one, and the size. A click
// anywhere on the row changes its selection.
Item {
    id: root
    required property FolderCleanerViewModel vm
    required property string itemId
    required property string name
    required property string path
    required property double sizeBytes
    required property var modified
    required property bool isDiskImage
    required property bool selected
    required property bool firstInSection
    required property bool lastInSection

    readonly property bool hasDate: modified instanceof Date && !isNaN(modified.getTime())

    implicitHeight: Math.max(column.implicitHeight, 20) + 18

    // A slice of the section's card: rounded at the top of the first row and at the
    // foot of the last one.
    Item {
        x: -20
        y: root.firstInSection ? -20 : 0
        width: root.width + 40
        height: root.height + (root.firstInSection ? 20 : 0) + (root.lastInSection ? 20 : 0)
        clip: true
        BrinmoorCard {
            x: 20
            y: root.firstInSection ? 20 : -40
            width: root.width
            height: root.height + (root.firstInSection ? 0 : 40) + (root.lastInSection ? 0 : 40)
            Item {}
        }
    }
    Rectangle {
        visible: !root.lastInSection
        anchors.bottom: parent.bottom
        x: 12
        width: parent.width - 24
        height: 1
        color: Theme.separatorColor
        opacity: 0.6
    }

    MouseArea {
        objectName: "rowArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.vm.toggleItem(root.itemId)
    }

    Row {
        x: 12
        width: parent.width - 24
        height: parent.height
        spacing: 10
        SymbolIcon {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            name: root.selected ? "checkmark.circle.fill" : "circle"
            size: 17
            color: root.selected ? Theme.brandAccent : Theme.textSecondary
        }
        SymbolIcon {
            id: kind
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            name: root.isDiskImage ? "opticaldiscdrive" : "doc"
            size: 13
            color: Theme.textSecondary
        }
        Column {
            id: column
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - mark.width - kind.width - (date.visible ? date.width + 10 : 0) - size.width - 8 - 40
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
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }
        }
        Item { width: 8; height: 1 }
        Text {
            id: date
            objectName: "date"
            visible: root.hasDate
            anchors.verticalCenter: parent.verticalCenter
            text: root.hasDate ? Texts.shortDate(root.modified) : ""
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption2
            color: Theme.textSecondary
        }
        Text {
            id: size
            objectName: "size"
            anchors.verticalCenter: parent.verticalCenter
            width: 76
            horizontalAlignment: Text.AlignRight
            text: Texts.bytes(root.sizeBytes)
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
    }
}
