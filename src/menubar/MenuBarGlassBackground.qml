import QtQuick
import Brinmoor

// The background of the pop-up and of the detail panel: the material, the tint, a
// highlight towards the top, a shade towards the bottom and the user's darkening, all
// in one rounded shape. `glass` and `popupTint` come from the settings.
Item {
    id: root

    property real radius: 16
    readonly property bool dark: Theme.dark
    readonly property real glass: AppSettings.glass
    readonly property real material: PanelGlass.materialOpacity(glass, dark)
    readonly property real tintOpacity: PanelGlass.tintOpacity(glass, dark)
    readonly property real shade: PanelGlass.shadeOpacity(AppSettings.popupTint, dark)
    readonly property real backdrop: PanelGlass.backdropOpacity(glass, dark, PanelGlass.translucent)

    // 1. The material: the window colour, never so clear that text gets lost.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: Theme.withOpacity(Theme.windowColor, root.backdrop)
    }
    // 2. The tint.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: root.dark ? Qt.rgba(0, 0, 0, root.tintOpacity) : Qt.rgba(1, 1, 1, root.tintOpacity)
    }
    // 3. Highlight: white 0.05 at the top, clear at the centre.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.05) }
            GradientStop { position: 0.5; color: "transparent" }
        }
    }
    // 4. Shade: clear at the centre, black 0.1 at the bottom.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0.5; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.1) }
        }
    }
    // 5. The user's darkening.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: Qt.rgba(0, 0, 0, root.shade)
    }
}
