import QtQuick
import QtQuick.Templates as T
import Brinmoor

// The on/off switch of the assistant settings form: a capsule in the brand accent when on.
T.Switch {
    id: control
    implicitWidth: 38
    implicitHeight: 22
    opacity: enabled ? 1 : 0.5
    indicator: Rectangle {
        width: 38
        height: 22
        radius: 11
        color: control.checked ? Theme.brandAccent : Theme.controlFill
        border.width: control.checked ? 0 : 1
        border.color: Theme.controlBorder
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.15)
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
        }
    }
}
