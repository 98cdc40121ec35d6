import QtQuick
import Brinmoor

// Three cards side by side, one content bigger than its slot.
Row {
    spacing: 20
    padding: 20
    property var cards: [a, b, c]
    BrinmoorCard {
        id: a
        padding: 14
        Text { text: "Alpha"; textFormat: Text.PlainText; color: Theme.textPrimary; font.pixelSize: 15 }
    }
    BrinmoorCard {
        id: b
        Item { implicitWidth: 200; implicitHeight: 80 }
    }
    Item {
        width: 100
        height: 50
        BrinmoorCard {
            id: c
            Rectangle { implicitWidth: 300; implicitHeight: 120; color: "#40ff0000" }
        }
    }
}
