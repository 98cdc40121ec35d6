import QtQuick
import QtQuick.Controls
import Brinmoor

// A pop-up menu picker of the assistant settings form.
ComboBox {
    id: control
    width: parent ? parent.width : implicitWidth
    implicitHeight: 28
    font.pixelSize: Theme.fontBody
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        leftPadding: 8
        rightPadding: control.indicator.width + 4
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: Theme.textPrimary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: SymbolIcon {
        x: control.width - width - 8
        y: (control.height - height) / 2
        name: "chevron.down"
        size: 14
        color: Theme.textSecondary
    }
    background: Rectangle {
        radius: 6
        color: Theme.controlFill
        border.width: 1
        border.color: Theme.controlBorder
    }
    delegate: ItemDelegate {
        required property int index
        required property var modelData
        width: control.width
        contentItem: Text {
            text: modelData
            textFormat: Text.PlainText
            font: control.font
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
        highlighted: control.highlightedIndex === index
        background: Rectangle {
            color: parent.highlighted ? Theme.withOpacity(Theme.brandAccent, 0.25) : "transparent"
        }
    }
    popup.background: Rectangle {
        radius: 6
        color: Theme.popupColor
        border.width: 1
        border.color: Theme.controlBorder
    }
}
