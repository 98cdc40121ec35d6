import QtQuick
import Brinmoor

// A frameless panel of the status item: the pop-up or the detail panel beside it. It
// hosts the view named by `contentSource` (empty until that view exists) and hands it
// what it needs: `app` (the settings store), `selection` (which monitor is open) and
// `host` (the application delegate, whose onSelect/onClose/onPinChange/onCompactChange
// and onDetailClose the view calls, and onEscape the window). rebuild() makes a fresh view.
Window {
    id: panel

    property url contentSource
    property QtObject host: null
    property QtObject selection: null
    property bool pinned: false
    readonly property Item content: loader.item

    function rebuild() {
        loader.active = false
        loader.active = true
    }

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    // Without a compositor transparent pixels come out black: the panel is then a
    // plain opaque rectangle.
    color: PanelGlass.translucent ? "transparent" : Theme.windowColor
    title: "Brinmoor"

    // Esc closes the panel (the host knows which one): the detail panel alone, or the
    // pop-up with it. The window's own shortcut, never one of the view it rebuilds.
    Shortcut {
        sequence: "Esc"
        onActivated: {
            if (panel.host)
                panel.host.onEscape(panel)
        }
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: PanelGlass.translucent ? 20 : 0
        clip: true
        // A view draws its own background; the frame only shows until one exists.
        color: loader.item ? "transparent" : Theme.windowColor
        border.width: loader.item ? 0 : 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)

        Loader {
            id: loader
            anchors.fill: parent
            active: false
            source: panel.contentSource
            onLoaded: {
                const view = loader.item
                if ("host" in view)
                    view.host = panel.host
                if ("selection" in view)
                    view.selection = panel.selection
                if ("app" in view)
                    view.app = AppSettings
            }
        }
    }
}
