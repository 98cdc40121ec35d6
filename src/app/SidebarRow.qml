import QtQuick
import QtQuick.Controls
import Brinmoor

// One module of the sidebar: its icon tile and, when expanded, its title.
AbstractButton {
    id: root
    required property string module
    property bool expanded: true
    property bool selected: false
    signal chosen()
    signal hoverChanged(bool inside)

    height: 30
    hoverEnabled: true
    Accessible.name: ModuleCatalog.title(module)
    onClicked: chosen()
    onHoveredChanged: hoverChanged(hovered)

    contentItem: Row {
        leftPadding: root.expanded ? 14 : (root.width - 28) / 2
        spacing: 10
        IconTile {
            anchors.verticalCenter: parent.verticalCenter
            systemImage: ModuleCatalog.icon(root.module)
            color: ModuleCatalog.tint(root.module, Theme.dark)
            selected: root.selected
            hovering: root.hovered
            size: 28
        }
        Text {
            visible: root.expanded
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - 14 - 28 - 10 - 8
            text: ModuleCatalog.title(root.module)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            color: root.selected ? Theme.textPrimary : Theme.textSecondary
        }
    }
    background: Item {}
}
