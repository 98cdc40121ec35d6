import QtQuick
import QtQuick.Layouts
import Brinmoor

// The row of three information tiles under the gauge: the figures the gauge and its
// legend leave out. Each tile takes an equal share of the width.
RowLayout {
    id: root

    // Rows of key, symbol, title, value and color (a colour name, or empty).
    property var tiles: null

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: root.tiles
            delegate: DetailInfoTile {
                required property var model
                objectName: "info_" + model.key
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1 // equal shares
                symbol: model.symbol
                title: model.title
                value: model.value
                valueColor: model.color === "" ? Theme.textPrimary : DetailPalette.color(model.color)
            }
        }
    }
}
