import QtQuick
import Brinmoor

// Two cards of one size and radius: one empty, one filled to its edges with a
// translucent red.
Row {
    spacing: 40
    padding: 40
    property var cards: [empty, filled]
    BrinmoorCard { id: empty; Item { implicitWidth: 200; implicitHeight: 120 } }
    BrinmoorCard { id: filled; Rectangle { implicitWidth: 200; implicitHeight: 120; color: "#c0ff0000" } }
}
