import QtQuick
import Brinmoor

// One gauge card of the home dashboard: a ring with its symbol, a title and a value.
BrinmoorCard {
    id: root
    property string title: ""
    property string value: ""
    property real fraction: 0
    // the drawn part of the ring
    property real ringFraction: 0.01
    property color tint: Theme.brandAccent
    property string symbol: ""

    padding: 12
    height: 58

    Row {
        spacing: 10
        Item {
            id: ring
            width: 34
            height: 34
            anchors.verticalCenter: parent.verticalCenter
            GaugeRing {
                objectName: "gaugeRing"
                anchors.fill: parent
                lineWidth: 4
                trackColor: Theme.withOpacity(Theme.textPrimary, 0.12)
                color: root.tint
                fraction: root.ringFraction
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: root.symbol
                size: 10
                color: root.tint
            }
        }
        Column {
            spacing: 1
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.textSecondary
            }
            Text {
                width: root.width - 24 - 44
                text: root.value
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                color: Theme.textPrimary
            }
        }
    }
}
