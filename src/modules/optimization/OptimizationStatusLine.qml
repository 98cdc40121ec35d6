import QtQuick
import Brinmoor

// A result or message line: a green check for what worked, an orange warning mark for
// what did not. The text is data and is shown as it stands.
Row {
    id: root
    property string text: ""
    property bool failed: false
    spacing: 5

    SymbolIcon {
        id: mark
        anchors.verticalCenter: parent.verticalCenter
        name: root.failed ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
        size: Theme.fontCaption + 1
        color: root.failed ? Theme.systemOrange : Theme.systemGreen
    }
    Text {
        objectName: "statusText"
        width: root.width > 0 ? Math.max(0, root.width - mark.width - root.spacing) : implicitWidth
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption
        color: root.failed ? Theme.systemOrange : Theme.systemGreen
    }
}
