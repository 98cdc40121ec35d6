import QtQuick
import QtQuick.Controls
import Brinmoor

// The context menu of a Darud Orod entry, on a bubble or a list row: show it in the
// file manager, open it (folders, where `offersOpen`), and move it to the Trash. The
// move acts at once; the owner passes it on to the view model. Both hand on the
// entry's id: its path, or the key of its bytes when its name is not valid text.
Menu {
    id: root

    property var entry: ({})
    property bool offersOpen: false

    signal reveal(string path)
    signal open(var entry)
    signal trash(string path)

    MenuItem {
        objectName: "menuReveal"
        text: Texts.t("space.openInFinder")
        onTriggered: root.reveal(root.entry.id)
    }
    MenuItem {
        objectName: "menuShowInside"
        text: Texts.t("space.showInside")
        visible: root.offersOpen
        height: visible ? implicitHeight : 0
        onTriggered: root.open(root.entry)
    }
    MenuItem {
        id: trashItem
        objectName: "menuTrash"
        text: Texts.t("action.moveToTrash")
        onTriggered: root.trash(root.entry.id)
        contentItem: Text {
            leftPadding: trashItem.indicator ? trashItem.indicator.width + trashItem.spacing : 0
            text: trashItem.text
            textFormat: Text.PlainText
            font: trashItem.font
            color: Theme.systemRed
            verticalAlignment: Text.AlignVCenter
        }
    }
}
