import QtQuick
import Brinmoor

// The large primary button that drives a screen's cycle, with a one-line caption
// above it. `phase` is "idle", "working", "ready" or "done"; `title` labels the
// button, `caption` is shown for "ready" and "done". While "working" it shows nothing
// but keeps its place. A click emits `activated()`.
Item {
    id: root

    property string phase: "idle"
    property string title: ""
    property string caption: ""

    signal activated()

    readonly property string symbol: Theme.scanActionSymbol(phase)
    readonly property bool showsButton: Theme.scanActionShowsButton(phase)
    readonly property string shownCaption: Theme.scanActionShowsCaption(phase) ? caption : ""
    readonly property real minimumLabelWidth: 290
    readonly property Item button: button

    implicitWidth: Math.max(button.implicitWidth, captionText.implicitWidth)
    implicitHeight: Math.max(78, column.implicitHeight)

    Column {
        id: column
        width: parent.width
        anchors.top: parent.top
        spacing: 6

        Text {
            id: captionText
            objectName: "caption"
            width: parent.width
            height: 14
            text: root.shownCaption
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
        Item {
            width: parent.width
            height: root.showsButton ? button.implicitHeight : 44
            PrimaryActionButton {
                id: button
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.showsButton
                text: root.title
                symbol: root.symbol
                minimumLabelWidth: root.minimumLabelWidth
                onClicked: root.activated()
            }
        }
    }
}
