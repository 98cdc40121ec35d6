import QtQuick
import Brinmoor

// The head of one category's section: symbol, title, number of files and their size.
Item {
    id: root
    required property string category
    required property string title
    required property string symbol
    required property int itemCount
    required property double sectionBytes

    implicitHeight: 18 + row.implicitHeight + 7

    Row {
        id: row
        y: 18
        width: parent.width
        spacing: 7
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            size: 15
            color: Theme.brandAccent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontHeadline
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.itemCount
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
    Text {
        objectName: "sectionTotal_" + root.category
        anchors.right: parent.right
        anchors.verticalCenter: row.verticalCenter
        text: Texts.bytes(root.sectionBytes)
        textFormat: Text.PlainText
        font.family: Theme.digitsFontFamily
        font.pixelSize: Theme.fontCaption
        color: Theme.textSecondary
    }
}
