import QtQuick
import Brinmoor

// The panel beside the pop-up: the chosen monitor in depth, on the pop-up's background.
// The host window hands in `host` and `selection`; another monitor builds a new view,
// which fades in.
Item {
    id: root

    property QtObject host: null
    property MenuBarSelection selection: null
    property QtObject app: null
    readonly property string section: selection ? selection.section : ""

    implicitWidth: 396
    implicitHeight: 660

    MenuBarGlassBackground {
        anchors.fill: parent
        radius: 16
    }

    Loader {
        id: loader
        objectName: "detailLoader"
        anchors.fill: parent
        active: root.section !== ""
        opacity: 0
        sourceComponent: Component {
            MonitorDetailView {
                monitor: root.section
            }
        }
        // A new monitor means a new view with fresh choices.
        Connections {
            target: root
            function onSectionChanged() {
                loader.active = false
                loader.opacity = 0
                loader.active = root.section !== ""
            }
        }
        onLoaded: fadeIn.restart()
        NumberAnimation {
            id: fadeIn
            target: loader
            property: "opacity"
            from: 0
            to: 1
            duration: 120
            easing.type: Easing.InOutQuad
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 0.7
        border.color: Qt.rgba(1, 1, 1, 0.12)
        antialiasing: true
    }
}
