import QtQuick
import QtQuick.Controls
import Brinmoor

// A plain borderless text button in the accent colour ("Free Up", "Review").
AbstractButton {
    id: root
    property color tint: Theme.brandAccent
    property real pixelSize: 11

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
        elide: Text.ElideRight
    }
    background: null
}
