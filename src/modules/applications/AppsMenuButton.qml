import QtQuick
import QtQuick.Controls
import Brinmoor

// A toolbar button that opens a menu of choices (`choices`: objects with value and
// title); choosing one emits `chosen(value)`.
SecondaryGlassButton {
    id: root
    property var choices: []
    signal chosen(string value)

    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "menu"
        y: root.height + 4
        Repeater {
            model: root.choices
            delegate: MenuItem {
                required property var modelData
                objectName: "choice_" + modelData.value
                text: modelData.title
                onTriggered: root.chosen(modelData.value)
            }
        }
    }
}
