import QtQuick
import Brinmoor

// The title of the hovered module row, shown beside the collapsed sidebar.
Item {
    id: root
    required property MainWindowModel model
    required property Item sidebar

    readonly property Item row: sidebar && !model.sidebarExpanded && model.hoveredModule !== ""
                                ? sidebar.rowFor(model.hoveredModule) : null
    readonly property point anchor: row ? row.mapToItem(root, row.width + 10, row.height / 2 - 13) : Qt.point(0, 0)

    enabled: false // takes no clicks or hover

    Rectangle {
        id: bubble
        x: root.anchor.x
        y: root.anchor.y
        width: label.implicitWidth + 20
        height: label.implicitHeight + 12
        radius: 7
        color: Theme.cardMaterial
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)
        opacity: root.row ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }

        Text {
            id: label
            anchors.centerIn: parent
            text: root.model.hoveredModule !== "" ? ModuleCatalog.title(root.model.hoveredModule) : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
    }
}
