import QtQuick
import Qt5Compat.GraphicalEffects
import Brinmoor

// What rounds a card's content layer under a graphics API: the layer shows only inside
// the card's rounded outline. The card reads this file only when it draws through a
// graphics API (the software scene graph clears the corners itself), so the graphical
// effects module is loaded only where it is used.
OpacityMask {
    id: mask
    objectName: "cardRoundMask"
    // A layer's effect takes the place of the layered item beside it, in the card:
    // the card's own radius, whatever it was given.
    readonly property real radius: parent && parent.radius !== undefined ? parent.radius : Theme.cardRadius
    maskSource: outline
    Rectangle {
        id: outline
        anchors.fill: parent
        radius: mask.radius
        antialiasing: true
        visible: false
    }
}
