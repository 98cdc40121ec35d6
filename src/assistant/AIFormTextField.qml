import QtQuick
import QtQuick.Controls
import Brinmoor

// A text field of the assistant settings form, in the rounded-border look.
TextField {
    id: field
    width: parent ? parent.width : implicitWidth
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    font.pixelSize: Theme.fontBody
    color: Theme.textPrimary
    placeholderTextColor: Theme.textTertiary
    selectByMouse: true
    opacity: enabled ? 1 : 0.5
    background: Rectangle {
        radius: 6
        color: Theme.controlFill
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.withOpacity(Theme.brandAccent, 0.7) : Theme.controlBorder
    }
}
