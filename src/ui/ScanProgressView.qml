import QtQuick
import Brinmoor

// The panel a screen shows while it scans: the caption, the endless bar and the last
// few paths the scan looks at (newest at the bottom), on a card centred in the space
// given. `activity` is the scan-activity store (anything with a `recent` list).
Item {
    id: root

    property string label: ""
    property QtObject activity: null

    readonly property var recent: activity && activity.recent ? activity.recent : []
    readonly property bool showsPaths: recent.length > 0
    readonly property Item card: card
    readonly property Item pathBlock: pathBlock

    // The fade mask of the path block (clear, opaque from 0.3 to 0.72, clear), taken
    // over each row's height.
    function maskOpacity(top, bottom) {
        function mask(t) {
            if (t <= 0 || t >= 1) return 0
            if (t < 0.3) return t / 0.3
            if (t <= 0.72) return 1
            return (1 - t) / 0.28
        }
        var sum = 0, n = 8
        for (var i = 0; i < n; ++i)
            sum += mask((top + (bottom - top) * (i + 0.5) / n) / pathBlock.height)
        return sum / n
    }

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    BrinmoorCard {
        id: card
        anchors.centerIn: parent
        padding: 24

        Column {
            id: stack
            spacing: 12

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.label
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            IndeterminateProgressBar {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 240
            }
            Item {
                id: pathBlock
                anchors.horizontalCenter: parent.horizontalCenter
                width: 360
                height: root.showsPaths ? 46 : 0
                visible: opacity > 0
                opacity: root.showsPaths ? 1 : 0
                clip: true
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
                // The whole stack eases to its new height as paths come and go.
                Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

                Column {
                    id: rows
                    width: parent.width
                    anchors.bottom: parent.bottom
                    spacing: 3
                    move: Transition { NumberAnimation { properties: "y"; duration: 180; easing.type: Easing.OutQuad } }

                    Repeater {
                        model: root.recent
                        Text {
                            required property int index
                            required property string modelData
                            readonly property bool newest: index === root.recent.length - 1
                            readonly property real rowOpacity: newest ? 0.95 : 0.62
                            width: rows.width
                            text: modelData
                            textFormat: Text.PlainText
                            font.family: Theme.monoFontFamily
                            font.pointSize: 10.5 * 0.75 // 10.5 px at 96 dpi
                            color: Theme.textPrimary
                            horizontalAlignment: Text.AlignHCenter
                            maximumLineCount: 1
                            wrapMode: Text.NoWrap
                            elide: Text.ElideMiddle
                            opacity: rowOpacity * root.maskOpacity(y + rows.y, y + rows.y + height)
                        }
                    }
                }
            }
        }
    }
}
