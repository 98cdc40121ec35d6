import QtQuick
import QtQuick.Layouts
import Brinmoor

// A card's header line: symbol, title and the number of its rows.
Item {
    id: root
    property string symbol: ""
    property string title: ""
    property int count: 0
    property real topPadding: 12
    property real bottomPadding: 2

    implicitHeight: line.implicitHeight + topPadding + bottomPadding

    RowLayout {
        id: line
        y: root.topPadding
        width: root.width
        spacing: 8

        SymbolIcon { name: root.symbol; size: Theme.fontHeadline; color: Theme.brandAccent }
        Text {
            text: root.title
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontHeadline
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "count"
            text: String(root.count)
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
}
