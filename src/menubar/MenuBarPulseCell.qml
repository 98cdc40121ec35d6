import QtQuick
import QtQuick.Controls
import Brinmoor

// One cell of the pulse strip: label, live value and a sparkline of the recent
// samples; outlined in the accent colour while its monitor's detail panel is open.
AbstractButton {
    id: root

    property string label: ""
    property string value: ""
    property var history: []
    property color tint: Theme.brandAccent
    property real maxValue: -1
    property string help: ""
    property bool selected: false

    hoverEnabled: true
    padding: 0
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help

    contentItem: BrinmoorCard {
        implicitHeight: column.implicitHeight + 14
        Column {
            id: column
            padding: 7
            spacing: 2
            Row {
                width: parent.width - 14
                Text {
                    text: root.label
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: 9
                    font.bold: true
                    color: Theme.textSecondary
                }
            }
            Text {
                objectName: "pulseValue"
                width: parent.width - 14
                text: root.value
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: 8
                font.weight: Font.DemiBold
                color: Theme.textSecondary
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
            }
            SparklineView {
                width: parent.width - 14
                height: 18
                values: root.history
                tint: root.tint
                maxValue: root.maxValue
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
        border.width: root.selected ? 1 : 0
        border.color: Theme.withOpacity(Theme.brandAccent, 0.55)
        antialiasing: true
    }
}
