import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Brinmoor

// One circle of the bubble map: a radial fill in the entry's colour, a rim, the
// folder symbol, the name from radius 30 and the size from radius 42. It rises under
// the pointer (or always, with `highlight`), springing between rest and raised. A click
// on a folder emits `open`; the right button offers showing it in the file manager,
// opening it (folders) and moving it to the Trash.
Item {
    id: root

    property var entry: ({})
    property real radius: 16
    property bool highlight: false

    signal open(var entry)
    signal reveal(string path)
    signal trash(string path)

    readonly property bool isFolder: !!entry.isDirectory
    readonly property color tint: entry.color !== undefined ? entry.color : Theme.systemGray
    property bool pointerInDisc: false
    readonly property bool hovering: mouse.containsMouse && pointerInDisc
    readonly property bool raised: hovering || highlight
    readonly property bool showsName: radius >= 30
    readonly property bool showsSize: radius >= 42

    width: 2 * radius
    height: 2 * radius
    z: raised ? 1 : 0

    Item {
        id: body
        anchors.fill: parent
        scale: root.raised ? 1.08 : 1.0
        transform: Translate { id: lift; y: root.raised ? -4 : 0
            Behavior on y { SpringAnimation { spring: 5; damping: 0.35; epsilon: 0.05 } }
        }
        Behavior on scale { SpringAnimation { spring: 5; damping: 0.35; epsilon: 0.002 } }

        SoftShadow {
            anchors.fill: parent
            anchors.margins: -extent
            color: Theme.withOpacity(root.tint, root.raised ? 0.55 : 0.28)
            radius: root.raised ? 22 : 12
            offsetY: root.raised ? 9 : 5
            cornerRadius: -1
        }
        Shape {
            id: disc
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: disc.width * 0.32; centerY: disc.height * 0.28
                    centerRadius: root.radius * 1.25
                    focalX: centerX; focalY: centerY; focalRadius: 1
                    GradientStop { position: 0; color: Theme.withOpacity(root.tint, 0.95) }
                    GradientStop { position: 1; color: Theme.withOpacity(root.tint, 0.55) }
                }
                PathAngleArc {
                    centerX: root.radius; centerY: root.radius
                    radiusX: root.radius; radiusY: root.radius
                    startAngle: 0; sweepAngle: 360
                }
            }
        }
        StyleShape {
            anchors.fill: parent
            radius: -1
            fillStart: "transparent"
            rimWidth: root.raised ? 1.8 : 1
            rimTop: Qt.rgba(1, 1, 1, root.raised ? 0.85 : 0.42)
            rimBottom: Qt.rgba(1, 1, 1, 0.04)
        }

        Column {
            id: label
            anchors.centerIn: parent
            width: Math.max(0, parent.width - 12)
            spacing: 1

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.isFolder
                name: "folder.fill"
                size: Math.max(0.2 * root.radius, 9)
                color: "white"
                opacity: 0.9
            }
            Text {
                objectName: "bubbleName"
                width: parent.width
                visible: root.showsName
                text: root.entry.name !== undefined ? root.entry.name : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                maximumLineCount: 1
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                font.family: Theme.uiFontFamily
                font.pixelSize: Math.min(13, Math.max(9, 0.19 * root.radius))
                minimumPixelSize: Math.floor(font.pixelSize * 0.65)
                font.weight: Font.DemiBold
                color: "white"
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.3)
            }
            Text {
                objectName: "bubbleSize"
                width: parent.width
                visible: root.showsSize
                text: root.entry.sizeText !== undefined ? root.entry.sizeText : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.digitsFontFamily
                font.pixelSize: 9
                font.weight: Font.Medium
                color: "white"
                opacity: 0.85
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.3)
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: root.isFolder ? Qt.PointingHandCursor : Qt.ArrowCursor
        // Only the disc answers, not the corners of its square.
        function inDisc(x, y) {
            const dx = x - root.radius, dy = y - root.radius
            return dx * dx + dy * dy <= root.radius * root.radius
        }
        onPositionChanged: (event) => root.pointerInDisc = inDisc(event.x, event.y)
        onEntered: root.pointerInDisc = inDisc(mouseX, mouseY)
        onExited: root.pointerInDisc = false
        onClicked: (event) => {
            if (!inDisc(event.x, event.y))
                return
            if (event.button === Qt.RightButton)
                menu.popup()
            else if (root.isFolder)
                root.open(root.entry)
        }
    }

    ToolTip {
        id: tip
        visible: root.hovering
        delay: 600
        contentItem: Text {
            objectName: "bubbleHelp"
            text: root.entry.help !== undefined ? root.entry.help : ""
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption + 1
            color: Theme.textPrimary
        }
    }

    DiskEntryMenu {
        id: menu
        entry: root.entry
        offersOpen: root.isFolder
        onReveal: (path) => root.reveal(path)
        onOpen: (entry) => root.open(entry)
        onTrash: (path) => root.trash(path)
    }
}
