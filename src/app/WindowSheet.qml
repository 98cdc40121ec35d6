import QtQuick
import QtQuick.Controls
import Brinmoor

// A modal sheet inside the main window, clamped to its size, showing the view of the
// given name once that view is part of the program. A sheet whose view does not exist
// yet is not offered: it never opens. A `clear` sheet draws no frame of its own (its view
// brings its card); a view that emits `dismissRequested` closes its sheet.
Popup {
    id: root
    property string viewName: ""
    property var viewProperties: ({})
    property bool clear: false
    readonly property url source: AppShell.viewUrl(viewName)
    readonly property bool available: source.toString() !== ""

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(implicitWidth, parent ? parent.width - 40 : implicitWidth)
    height: Math.min(implicitHeight, parent ? parent.height - 40 : implicitHeight)
    padding: 0
    background: Rectangle {
        radius: 18
        color: root.clear ? "transparent" : Theme.windowColor
        border.width: root.clear ? 0 : 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    contentItem: Loader {
        focus: true // the view takes the keys while the sheet is open
        active: root.opened && root.available
        onActiveChanged: if (active) setSource(root.source, root.viewProperties)
        // A sheet made already open (built on first use) loads its view at once.
        Component.onCompleted: if (active) setSource(root.source, root.viewProperties)
        onLoaded: if (item.dismissRequested) item.dismissRequested.connect(root.close)
    }
}
