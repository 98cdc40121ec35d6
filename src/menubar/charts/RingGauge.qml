import QtQuick
import Brinmoor

// A fraction as a coloured arc on a faint ring, with a large value and a small caption
// in its middle. It fills the size its container gives it; the ring's centre line is
// the circle inscribed in that size, its stroke 7 points to either side.
Item {
    id: root

    property real fraction: 0
    property string center: ""
    property string caption: ""
    property color tint: Theme.brandAccent

    RingGaugeArc {
        id: arc
        objectName: "ringArc"
        anchors.fill: parent
        anchors.margins: -7 // half the ring's line
        fraction: root.fraction
        tint: root.tint
        trackColor: Theme.withOpacity(Theme.textPrimary, 0.08)
    }

    Column {
        anchors.centerIn: parent
        width: Math.max(0, Math.min(root.width, root.height) - 48)
        spacing: 2

        Text {
            objectName: "ringCenter"
            width: parent.width
            text: root.center
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.roundedFontFamily
            font.pixelSize: 24
            font.bold: true
            color: Theme.textPrimary
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 24 * 0.6
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "ringCaption"
            width: parent.width
            text: root.caption
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.uiFontFamily
            font.pixelSize: 10
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
