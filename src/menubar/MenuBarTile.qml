import QtQuick
import QtQuick.Controls
import Brinmoor

// A key-figure tile: symbol and title, the live value, and a "free up" row. A tap
// chooses the tile's monitor; the free-up button (when there is one) runs its own
// action only.
AbstractButton {
    id: root

    property string symbol: ""
    property string title: ""
    property string value: ""
    property string actionText: ""
    property bool selected: false
    property string help: ""
    // The symbol's colour when the tile is not selected.
    property color symbolColor: Theme.textSecondary
    // A card that only shows (the protection card): no tap, no outline.
    property bool tappable: true
    signal freeUpClicked()

    hoverEnabled: true
    padding: 0
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help

    contentItem: BrinmoorCard {
        implicitHeight: column.implicitHeight + 22
        Item {
            Column {
                id: column
                anchors.fill: parent
                anchors.margins: 11
                spacing: 6
                Row {
                    spacing: 6
                    width: parent.width
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.symbol
                        size: 12
                        color: root.selected ? Theme.brandAccent : root.symbolColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24
                        text: root.title
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                        elide: Text.ElideRight
                    }
                }
                Text {
                    objectName: "tileValue"
                    width: parent.width
                    text: root.value
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: 12
                    color: Theme.textSecondary
                    // A sentence ("Run a malware & privacy check") takes a second line
                    // before it is cut.
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Item {
                    width: parent.width
                    height: freeUp.implicitHeight
                    MenuBarTextButton {
                        id: freeUp
                        objectName: "tileAction"
                        anchors.right: parent.right
                        visible: root.actionText !== ""
                        text: root.actionText
                        onClicked: root.freeUpClicked()
                    }
                }
            }
        }
    }
    background: null

    // The outline of the open monitor, over the card.
    Rectangle {
        anchors.fill: parent
        z: 10
        radius: 18
        color: "transparent"
        border.width: root.selected && root.tappable ? 1 : 0
        border.color: Theme.withOpacity(Theme.brandAccent, 0.55)
        antialiasing: true
    }
}
