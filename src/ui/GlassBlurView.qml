import QtQuick
import Brinmoor

// A frosted surface meant to show the desktop blurred behind the window. This desktop
// offers no behind-window blur to the program, so the view says so in `blurAvailable`
// and draws the window-background material instead: an opaque-enough wash of the
// window colour, so whatever is placed on it stays readable. `radius` rounds its
// corners (half the side of a square makes a disc).
Item {
    id: root

    readonly property bool blurAvailable: false
    property real radius: 0

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: root.radius > 0
        color: Theme.withOpacity(Theme.windowColor, Theme.materialMinimumOpacity)
    }
    // The faint lift that a blurred backdrop has towards the top.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: root.radius > 0
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(1, 1, 1, 0.25) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
