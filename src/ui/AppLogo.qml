import QtQuick
import Brinmoor

// The program's logo at `size` points: the logo image when the program ships one,
// else a tile in the brand gradient with a broom.
Item {
    id: root

    property real size: 64

    readonly property bool usesImage: Theme.logoSource !== ""
    readonly property real cornerRadius: 0.27 * size
    readonly property real symbolSize: 0.5 * size

    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        visible: root.usesImage
        source: Theme.logoSource
        smooth: true
        mipmap: true
        fillMode: Image.Stretch
    }
    StyleShape {
        anchors.fill: parent
        visible: !root.usesImage
        radius: root.cornerRadius
        fillStart: Theme.brandAccent
        fillEnd: Theme.brandPurple
        fillStartPoint: Qt.point(0, 0)
        fillEndPoint: Qt.point(1, 1)
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: !root.usesImage
        name: "broom.fill"
        size: root.symbolSize
        color: "white"
    }
}
