import QtQuick
import QtQuick.Controls
import Brinmoor

// A pull-down of the Duplicates controls row: a bordered button with its symbol and
// label; pressing it lists `entries` (objects with `title` and `value`, or `divider`).
// `refresh` runs before the list opens, so entries that depend on the moment (the
// mounted volumes) are asked anew every time.
Item {
    id: root
    property string label: ""
    property string symbol: ""
    property var entries: []
    property var refresh: null
    readonly property bool isOpen: popup.opened
    signal chosen(var value)

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    function open() {
        if (root.refresh)
            root.refresh()
        popup.open()
    }
    function choose(value) {
        popup.close()
        root.chosen(value)
    }

    SecondaryGlassButton {
        id: button
        objectName: "menuButton"
        text: root.label
        symbol: root.symbol
        onClicked: root.open()
    }

    Popup {
        id: popup
        objectName: "menuPopup"
        y: button.height + 4
        padding: 5
        width: Math.max(180, list.implicitWidth + 10)
        background: Rectangle {
            radius: 8
            color: Theme.popupColor
            border.width: 1
            border.color: Theme.controlBorder
        }
        Column {
            id: list
            width: popup.availableWidth
            Repeater {
                model: root.entries
                delegate: Loader {
                    required property var modelData
                    width: list.width
                    sourceComponent: modelData.divider ? dividerEntry : itemEntry
                    property var entry: modelData
                }
            }
        }
    }

    Component {
        id: dividerEntry
        Item {
            objectName: "menuDivider"
            implicitHeight: 9
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Theme.separatorColor
            }
        }
    }
    Component {
        id: itemEntry
        Rectangle {
            id: entryItem
            objectName: "menuItem"
            readonly property string title: parent ? parent.entry.title : ""
            implicitHeight: entryText.implicitHeight + 8
            implicitWidth: entryText.implicitWidth + 20
            radius: 4
            color: hover.hovered ? Theme.withOpacity(Theme.brandAccent, 0.25) : "transparent"
            Text {
                id: entryText
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: entryItem.title
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            HoverHandler { id: hover }
            TapHandler { onTapped: root.choose(entryItem.parent.entry.value) }
        }
    }
}
