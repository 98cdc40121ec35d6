import QtQuick
import QtQuick.Controls

// A menu entry that shows its keyboard shortcut on the right.
MenuItem {
    id: item

    property string shortcutText

    contentItem: Item {
        implicitWidth: label.implicitWidth + hint.implicitWidth + 40
        implicitHeight: Math.max(label.implicitHeight, hint.implicitHeight)

        Text {
            id: label
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            // Never under the shortcut hint, even in a menu narrower than the title.
            width: Math.min(implicitWidth, parent.width - hint.implicitWidth - 24)
            elide: Text.ElideRight
            text: item.text
            font: item.font
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
            textFormat: Text.PlainText
        }
        Text {
            id: hint
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            font: item.font
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
            opacity: 0.6
            textFormat: Text.PlainText
        }
    }
}
