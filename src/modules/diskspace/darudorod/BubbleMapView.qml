import QtQuick
import Brinmoor

// The bubble map: the entries of a level as circles in rings around a centre disc that
// names the folder, each tied to the centre by a faint line. The layout comes from
// BubbleMapLayout (the same entries at the same size always give the same picture) and
// is worked out again whenever the size or the entries change.
Item {
    id: root

    property var entries: []
    property string centerTitle: ""
    property string centerSubtitle: ""
    property real centerRadius: 52

    signal open(var entry)
    signal reveal(string path)
    signal trash(string path)

    readonly property var bubbles: BubbleMapLayout.layout(entries, centerRadius, width, height)
    readonly property real cx: width / 2
    readonly property real cy: height / 2

    // Links: one faint line from the centre to each placed circle.
    Item {
        anchors.fill: parent
        enabled: false
        Repeater {
            model: root.bubbles
            delegate: Rectangle {
                required property var modelData
                readonly property real dx: modelData.x - root.cx
                readonly property real dy: modelData.y - root.cy
                x: root.cx
                y: root.cy - 0.5
                width: Math.sqrt(dx * dx + dy * dy)
                height: 1
                color: Qt.rgba(1, 1, 1, 0.10)
                antialiasing: true
                transform: Rotation { origin.x: 0; origin.y: 0.5; angle: Math.atan2(dy, dx) * 180 / Math.PI }
            }
        }
    }

    // The centre disc.
    Item {
        id: centre
        objectName: "centreDisc"
        x: root.cx - root.centerRadius
        y: root.cy - root.centerRadius
        width: 2 * root.centerRadius
        height: 2 * root.centerRadius

        SoftShadow {
            anchors.fill: parent
            anchors.margins: -extent
            color: Qt.rgba(0, 0, 0, 0.30)
            radius: 14
            offsetY: 6
            cornerRadius: -1
        }
        GlassBlurView {
            anchors.fill: parent
            radius: root.centerRadius
        }
        StyleShape {
            anchors.fill: parent
            radius: -1
            fillStart: "transparent"
            rimWidth: 1.1
            rimTop: Qt.rgba(1, 1, 1, 0.55)
            rimBottom: Qt.rgba(1, 1, 1, 0.10)
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 2
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "folder.fill"
                size: 15
                color: Theme.systemBlue
            }
            Text {
                objectName: "centreTitle"
                width: parent.width
                text: root.centerTitle
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                // A long one-word name ("Benutzerordner") shrinks to fit before a name
                // of several words takes a second line; only what still overflows is cut.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                elide: Text.ElideRight
                font.family: Theme.uiFontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "centreSubtitle"
                width: parent.width
                text: root.centerSubtitle
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.digitsFontFamily
                font.pixelSize: 9
                font.weight: Font.Medium
                color: Theme.textSecondary
            }
        }
    }

    // The circles, keyed by entry so a circle keeps its hover across redraws.
    Repeater {
        objectName: "bubbleRepeater"
        model: root.bubbles
        delegate: BubbleView {
            required property var modelData
            objectName: "bubble"
            x: modelData.x - modelData.radius
            y: modelData.y - modelData.radius
            entry: modelData.entry
            radius: modelData.radius
            highlight: modelData.highlight
            onOpen: (entry) => root.open(entry)
            onReveal: (path) => root.reveal(path)
            onTrash: (path) => root.trash(path)
        }
    }
}
