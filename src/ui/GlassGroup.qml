import QtQuick

// Groups controls that would share one glass surface. Without a glass effect it adds
// nothing: the group is exactly as large as what its content lays out.
Item {
    id: root
    property real spacing: 0
    default property alias content: box.data

    implicitWidth: box.childrenRect.x + box.childrenRect.width
    implicitHeight: box.childrenRect.y + box.childrenRect.height

    Item {
        id: box
        anchors.fill: parent
    }
}
