import QtQuick
import Brinmoor

// An application's icon, `size` points square: the bundle's or desktop entry's own
// picture once it is read, the generic application symbol on a soft tile until then
// (and when there is none).
Item {
    id: root
    property string path: ""
    property real size: 30
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        visible: !image.ready
        radius: root.size * 0.24
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.withOpacity(Theme.systemOrange, 0.30) }
            GradientStop { position: 1; color: Theme.withOpacity(Theme.systemOrange, 0.14) }
        }
        border.width: 1
        border.color: Theme.withOpacity(Theme.systemOrange, 0.25)
        SymbolIcon {
            anchors.centerIn: parent
            name: "app.badge"
            size: root.size * 0.58
            color: Theme.systemOrange
        }
    }
    AppIconImage {
        id: image
        objectName: "iconImage"
        anchors.fill: parent
        path: root.path
        requestedEdge: Math.ceil(root.size * 2)
    }
}
