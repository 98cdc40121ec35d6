import QtQuick
import Brinmoor

// Three cards of one size and radius: one empty, one filled to its edges with a
// translucent red, and one whose red fill is itself rounded to the card's radius and
// antialiased (what the filled card looks like when its content is clipped right).
Row {
    spacing: 40
    padding: 40
    property real cardRadius: Theme.cardRadius
    property var cards: [empty, filled, rounded]
    BrinmoorCard { id: empty; radius: cardRadius; Item { implicitWidth: 200; implicitHeight: 120 } }
    BrinmoorCard { id: filled; radius: cardRadius; Rectangle { implicitWidth: 200; implicitHeight: 120; color: "#c0ff0000" } }
    BrinmoorCard {
        id: rounded
        radius: cardRadius
        Item {
            implicitWidth: 200
            implicitHeight: 120
            Rectangle { anchors.fill: parent; radius: cardRadius; antialiasing: true; color: "#c0ff0000" }
        }
    }
}
