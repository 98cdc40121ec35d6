import QtQuick
import QtQuick.Layouts
import Brinmoor

// An information tile of the detail panel: a symbol and a small title over one value,
// on the panel's faint tile background. `valueDelegate`, when given, is shown in place
// of the value text (a masked address, for instance).
Item {
    id: root

    property string symbol: ""
    property string title: ""
    property string value: ""
    // The value's colour; the primary text colour unless a caller picks another.
    property color valueColor: Theme.textPrimary
    property Component valueDelegate: null

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.withOpacity(Theme.textPrimary, 0.05)
        border.width: 0.5
        border.color: Theme.withOpacity(Theme.textPrimary, 0.08)
        antialiasing: true
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 5

        RowLayout {
            Layout.fillWidth: true
            spacing: 5
            SymbolIcon {
                name: root.symbol
                size: 11
                color: Theme.textSecondary
            }
            Text {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.textSecondary
                elide: Text.ElideRight
            }
        }
        Text {
            objectName: "tileValue"
            visible: root.valueDelegate === null
            Layout.fillWidth: true
            text: root.value
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: root.valueColor
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10 // 0.7 of its size, then cut
            elide: Text.ElideRight
        }
        Loader {
            active: root.valueDelegate !== null
            visible: active
            Layout.fillWidth: true
            sourceComponent: root.valueDelegate
        }
        Item { Layout.fillHeight: true }
    }
}
