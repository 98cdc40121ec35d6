import QtQuick
import QtQuick.Layouts
import Brinmoor

// The header of every vitals section: the title at the left and, when there is one, a
// short figure at the right.
RowLayout {
    id: root
    property string title: ""
    property string trailing: ""

    Text {
        text: root.title
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption
        font.weight: Font.DemiBold
        color: Theme.textSecondary
    }
    Item { Layout.fillWidth: true }
    Text {
        objectName: "sectionTrailing"
        visible: root.trailing !== ""
        text: root.trailing
        textFormat: Text.PlainText
        font.family: Theme.digitsFontFamily
        font.pixelSize: Theme.fontCaption2
        color: Theme.textTertiary
    }
}
