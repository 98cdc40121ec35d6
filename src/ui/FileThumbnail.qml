import QtQuick
import Brinmoor

// A square preview of one file: its thumbnail scaled to fill (cropped, rounded corners
// of 6), or the generic document symbol until and unless a thumbnail is found.
Item {
    id: root

    property string path: ""
    property real size: 32
    readonly property bool hasThumbnail: image.ready

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    ThumbnailImage {
        id: image
        objectName: "thumbnail"
        anchors.fill: parent
        path: root.path
        requestedEdge: Math.max(1, Math.round(2 * root.size))
        radius: 6
    }
    SymbolIcon {
        objectName: "placeholder"
        anchors.centerIn: parent
        visible: !image.ready
        name: "doc"
        size: 16
        color: Theme.textSecondary
    }
}
