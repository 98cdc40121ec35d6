import QtQuick
import QtQuick.Layouts
import Brinmoor

// A legend row: a coloured dot, the label and, at the far end, the value on one line.
RowLayout {
    id: root

    property color dotColor: Theme.textSecondary
    property string label: ""
    property string value: ""

    spacing: 8

    Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        color: root.dotColor
    }
    Text {
        objectName: "legendLabel"
        text: root.label
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCallout
        color: Theme.textSecondary
    }
    Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
    Text {
        objectName: "legendValue"
        text: root.value
        textFormat: Text.PlainText
        font.family: Theme.digitsFontFamily
        font.pixelSize: Theme.fontCallout
        color: Theme.textPrimary
        maximumLineCount: 1
        elide: Text.ElideRight
    }
}
