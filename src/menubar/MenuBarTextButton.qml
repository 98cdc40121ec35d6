import QtQuick
import QtQuick.Controls
import Brinmoor

// A plain borderless text button in the accent colour ("Free Up", "Review"). Given less
// width than its text takes, it cuts the text short, or with `wraps` breaks it over
// lines.
AbstractButton {
    id: root
    property color tint: Theme.brandAccent
    property real pixelSize: 11
    property bool wraps: false

    hoverEnabled: true
    padding: 0
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    opacity: enabled ? (down ? 0.7 : 1) : 0.4

    contentItem: Text {
        id: label
        text: root.text
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: root.pixelSize
        font.weight: Font.DemiBold
        color: root.tint
        wrapMode: root.wraps ? Text.WordWrap : Text.NoWrap
        elide: root.wraps ? Text.ElideNone : Text.ElideRight
    }
    background: null
}
