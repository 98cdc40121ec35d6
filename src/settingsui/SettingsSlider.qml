import QtQuick
import QtQuick.Templates as T
import Brinmoor

// A slider of the settings window: a thin track filled in the brand accent up to the
// round knob.
T.Slider {
    id: control
    implicitWidth: 200
    implicitHeight: 20
    opacity: enabled ? 1 : 0.5

    background: Item {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth
        height: 4
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Theme.controlFill
            border.width: 1
            border.color: Theme.controlBorder
        }
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.brandAccent
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: 16
        height: 16
        radius: 8
        color: control.pressed ? "#f0f0f0" : "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.25)
    }
}
