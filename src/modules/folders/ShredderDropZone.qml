import QtQuick
import QtQuick.Shapes
import Brinmoor

// Where files can be dropped: a dashed rounded area with an icon, a title and a hint,
// lit in the brand accent while a drag hovers anywhere over the screen.
Item {
    id: root
    property bool targeted: false

    implicitWidth: 440
    implicitHeight: Math.max(96, column.implicitHeight + 28)

    readonly property color accent: Theme.brandAccent
    property color fill: targeted ? Theme.withOpacity(accent, 0.12) : Qt.rgba(1, 1, 1, 0.03)
    property color stroke: targeted ? Theme.withOpacity(accent, 0.9) : Qt.rgba(1, 1, 1, Theme.dark ? 0.22 : 0.0)
    // On a light window white lines vanish; the border then takes the label colour.
    readonly property color restingStroke: Theme.dark ? Qt.rgba(1, 1, 1, 0.22) : Theme.withOpacity(Theme.labelColor, 0.22)
    Behavior on fill { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }

    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: root.fill
            strokeColor: root.targeted ? root.stroke : root.restingStroke
            strokeWidth: 1.2
            strokeStyle: ShapePath.DashLine
            dashPattern: [6 / 1.2, 5 / 1.2]
            startX: 16; startY: 0
            PathLine { x: root.width - 16; y: 0 }
            PathArc { x: root.width; y: 16; radiusX: 16; radiusY: 16 }
            PathLine { x: root.width; y: root.height - 16 }
            PathArc { x: root.width - 16; y: root.height; radiusX: 16; radiusY: 16 }
            PathLine { x: 16; y: root.height }
            PathArc { x: 0; y: root.height - 16; radiusX: 16; radiusY: 16 }
            PathLine { x: 0; y: 16 }
            PathArc { x: 16; y: 0; radiusX: 16; radiusY: 16 }
        }
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 7
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "arrow.down.doc.fill"
            size: 20
            color: root.targeted ? Theme.brandAccent : Theme.textSecondary
        }
        Text {
            objectName: "dropTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.targeted ? Texts.t("shredder.drop.active") : Texts.t("shredder.drop.title")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCallout
            font.weight: Font.DemiBold
            color: root.targeted ? Theme.brandAccent : Theme.textPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.t("shredder.dropHint")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
}
