import QtQuick
import QtQuick.Layouts
import Brinmoor

// An information tile of the detail panel: a small symbol and title over one value,
// on the panel's tile background. A tile that shows something other than text (an
// address that masks itself) puts it in as its child and sets `customValue`, or gives
// it as `valueDelegate`. The network's rate tiles are the same tile with a larger value
// and a tinted symbol.
Rectangle {
    id: root

    property string symbol: ""
    property string title: ""
    property string value: ""
    property color valueColor: Theme.textPrimary
    property bool customValue: false
    property Component valueDelegate: null
    property real padding: 10
    property real spacing: 5
    property int valuePixelSize: 14
    property bool valueBold: false
    property color symbolColor: Theme.textSecondary
    default property alias valueContent: slot.data

    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 10
    color: Theme.withOpacity(Theme.textPrimary, 0.05)
    border.width: 1
    border.color: Theme.withOpacity(Theme.textPrimary, 0.08)

    ColumnLayout {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: root.spacing

        RowLayout {
            spacing: 5
            SymbolIcon {
                name: root.symbol
                size: 11
                font.bold: root.valueBold
                color: root.symbolColor
            }
            Text {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.textSecondary
                // A long title (German) wraps at its words and, where one word is wider
                // than the tile, takes a smaller size: it never loses its end.
                wrapMode: Text.WordWrap
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
            }
        }
        Text {
            objectName: "tileValue"
            visible: !root.customValue && root.valueDelegate === null
            Layout.fillWidth: true
            text: root.value
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: root.valuePixelSize
            font.weight: root.valueBold ? Font.Bold : Font.DemiBold
            color: root.valueColor
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.floor(root.valuePixelSize * 0.7)
            elide: Text.ElideRight
        }
        Item {
            id: slot
            visible: root.customValue
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
        Loader {
            active: root.valueDelegate !== null
            visible: active
            Layout.fillWidth: true
            sourceComponent: root.valueDelegate
        }
    }
}
