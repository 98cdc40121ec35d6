import QtQuick

// Draws `piece` over this item's whole height: at once while the item is short, else from
// three small copies of it: the top and bottom `cap` points as drawn, and between them
// its middle row stretched. For decorations that do not change along their middle (a
// card's shadows and rim): each painted whole keeps an image of its full size, and a
// card holding a long list would keep several of hundreds of megabytes.
Item {
    id: root
    property Component piece
    // At least the reach of the piece's corners and blur from its top and bottom edges.
    property real cap: 64
    // Drawn in slices (set it for a piece that would be too tall to paint whole).
    property bool sliced: height > 4 * cap
    readonly property real pieceHeight: 2 * cap + 1
    readonly property real middleHeight: Math.max(0, height - 2 * cap)

    Loader {
        anchors.fill: parent
        active: !root.sliced
        sourceComponent: root.piece
    }
    Item {
        objectName: "topSlice"
        visible: root.sliced
        width: root.width
        height: root.cap
        clip: true
        Loader {
            active: root.sliced
            width: root.width
            height: root.pieceHeight
            sourceComponent: root.piece
        }
    }
    Item {
        objectName: "middleSlice"
        visible: root.sliced
        y: root.cap
        width: root.width
        height: root.middleHeight
        clip: true
        // The piece's row at `cap` drawn from the top to the bottom of the slice.
        Loader {
            active: root.sliced
            y: -root.cap
            width: root.width
            height: root.pieceHeight
            sourceComponent: root.piece
            transform: Scale {
                origin.y: root.cap
                yScale: root.middleHeight
            }
        }
    }
    Item {
        objectName: "bottomSlice"
        visible: root.sliced
        y: root.height - root.cap
        width: root.width
        height: root.cap
        clip: true
        Loader {
            active: root.sliced
            y: -(root.cap + 1)
            width: root.width
            height: root.pieceHeight
            sourceComponent: root.piece
        }
    }
}
