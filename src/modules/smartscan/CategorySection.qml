import QtQuick
import Brinmoor

// The header of one category of the findings: the check box that selects the whole
// category, its tile, name, selection line, total size and heat bar. A click anywhere
// else on it opens or closes the category's rows.
Item {
    id: root
    required property SmartScanViewModel vm
    required property string category
    required property string categoryName
    required property string icon
    required property string warning
    required property int itemCount
    required property int selectedCount
    required property bool allSelected
    required property double totalBytes
    required property double fraction
    required property bool expanded
    required property bool aiSelected
    property bool first: false

    readonly property color tint: warning !== "" ? Theme.systemOrange : Theme.brandAccent
    readonly property real topGap: first ? 0 : 12

    implicitHeight: topGap + header.implicitHeight + 24

    // The card; while the rows are open its lower edge continues below them.
    Item {
        x: -20
        y: root.topGap - 20
        width: root.width + 40
        height: root.height - root.topGap + (root.expanded ? 20 : 40)
        clip: true
        BrinmoorCard {
            x: 20
            y: 20
            width: root.width
            height: root.height - root.topGap + (root.expanded ? 40 : 0)
            Item {}
        }
    }
    Rectangle {
        x: 0; y: root.topGap
        width: root.width
        height: root.height - root.topGap
        radius: 18
        color: "transparent"
        border.width: 1
        border.color: root.aiSelected ? Theme.withOpacity(Theme.brandAccent, 0.55) : "transparent"
        visible: root.aiSelected
    }

    Row {
        id: header
        x: 14
        y: root.topGap + 12
        width: root.width - 28
        spacing: 10

        SmartScanCheckBox {
            id: box
            anchors.verticalCenter: parent.verticalCenter
            checked: root.allSelected
            onToggled: root.vm.toggleCategory(root.category)
        }
        Column {
            id: tapArea
            width: header.width - box.width - header.spacing
            spacing: 8
            Row {
                width: parent.width
                spacing: 10
                IconTile {
                    id: tile
                    systemImage: root.icon
                    color: root.tint
                    size: 28
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    id: titles
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - tile.width - sizeText.width - chevron.width - 3 * 10
                    spacing: 1
                    Text {
                        width: parent.width
                        text: root.categoryName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontHeadline
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "selectionLine"
                        width: parent.width
                        text: Texts.t("smart.section.selected", [root.selectedCount, root.itemCount])
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                    }
                }
                Text {
                    id: sizeText
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.bytes(root.totalBytes)
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: Theme.fontSubheadline
                    color: Theme.textSecondary
                }
                SymbolIcon {
                    id: chevron
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.expanded ? "chevron.down" : "chevron.right"
                    size: 10
                    color: Theme.textTertiary
                }
            }
            HeatBar {
                width: parent.width
                fraction: root.fraction
                tint: root.tint
            }
        }
    }
    MouseArea {
        objectName: "headerTap"
        x: tapArea.x + header.x
        y: root.topGap
        width: root.width - x
        height: root.height - root.topGap
        cursorShape: Qt.PointingHandCursor
        onClicked: root.vm.list.toggleExpanded(root.category)
    }
}
