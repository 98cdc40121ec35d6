import QtQuick
import QtQuick.Layouts
import Brinmoor

// The sensors monitor's vitals: a heading over a card of legend rows, each explained in
// a small line under it.
ColumnLayout {
    id: root

    // Rows of key, label, value, color and explanation.
    property var items: null

    spacing: 8

    Text {
        objectName: "vitalsHeading"
        text: Texts.language, Texts.t("md.vitals")
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption
        font.weight: Font.DemiBold
        color: Theme.textSecondary
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 20
        radius: 10
        color: Theme.withOpacity(Theme.textPrimary, 0.05)
        antialiasing: true

        ColumnLayout {
            id: card
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 10
            Repeater {
                model: root.items
                delegate: ColumnLayout {
                    required property var model
                    objectName: "vital_" + model.key
                    Layout.fillWidth: true
                    spacing: 2
                    DetailLegendRow {
                        Layout.fillWidth: true
                        dotColor: DetailPalette.color(model.color)
                        label: model.label
                        value: model.value
                    }
                    Text {
                        objectName: "vitalExplanation"
                        Layout.fillWidth: true
                        leftPadding: 16
                        text: model.explanation
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
