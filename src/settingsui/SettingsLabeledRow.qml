import QtQuick
import Brinmoor

// A row of the settings form with a label at the leading edge and a value (text) or a
// control at the trailing edge.
AIFormRow {
    id: root
    property string value: ""
    property bool small: false
    controlWidth: Math.min(valueText.implicitWidth, width * 0.6)

    Text {
        id: valueText
        objectName: "value"
        visible: root.value !== ""
        width: parent.width
        horizontalAlignment: Text.AlignRight
        text: root.value
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        font.pixelSize: root.small ? Theme.fontCaption : Theme.fontBody
        color: Theme.textSecondary
    }
}
