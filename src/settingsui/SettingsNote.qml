import QtQuick
import Brinmoor

// A note under a setting: small, in the tertiary colour, wrapping to its full height.
Text {
    property bool secondary: false
    width: parent ? parent.width : implicitWidth
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: Theme.fontCaption2
    color: secondary ? Theme.textSecondary : Theme.textTertiary
}
