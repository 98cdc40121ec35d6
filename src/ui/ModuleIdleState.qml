import QtQuick
import Brinmoor

// A screen's empty state: a large glowing symbol in the module's tint, a title and an
// explanation, centred in all the space given.
Item {
    id: root

    property string icon: ""
    property color tint: Theme.brandAccent
    property string title: ""
    property string message: ""

    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        anchors.centerIn: parent
        spacing: 18

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: symbol.implicitWidth
            height: symbol.implicitHeight
            SoftShadow {
                anchors.fill: parent
                anchors.margins: -extent
                glyph: symbol.text
                font: symbol.font
                color: Theme.withOpacity(root.tint, 0.35)
                radius: 18
                offsetY: 6
            }
            SymbolIcon {
                id: symbol
                name: root.icon
                size: 58
                color: root.tint
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 34
            font.weight: Font.Bold
            color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            id: messageText
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(460, implicitWidth)
            text: root.message
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontTitle3
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
