import QtQuick
import Brinmoor

// The tick box of an application row. It only shows `checked`; a click emits
// `toggled()` and the view model decides.
Item {
    id: root
    property bool checked: false
    signal toggled()

    implicitWidth: 16
    implicitHeight: 16

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: root.checked ? Theme.brandAccent : Theme.controlFill
        border.width: 1
        border.color: root.checked ? Qt.darker(Theme.brandAccent, 1.15) : Theme.controlBorder
        antialiasing: true
        SymbolIcon {
            anchors.centerIn: parent
            visible: root.checked
            name: "checkmark"
            size: 10
            color: "white"
        }
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled()
    }
}
