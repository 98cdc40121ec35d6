import QtQuick
import QtQuick.Layouts
import Brinmoor

// The fans of the sensors monitor: one speed bar per fan, the power draw, the boost
// buttons (or the restore button while a boost runs) and a sentence on the state of
// fan control.
ColumnLayout {
    id: root

    property FanPanelModel panel: ownPanel

    FanPanelModel { id: ownPanel }

    spacing: 8

    // Header: the title and, while boosting, the minutes left.
    RowLayout {
        Layout.fillWidth: true
        Text {
            text: Texts.language, Texts.t("md.fans")
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "fanBoostText"
            text: root.panel.boostText
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.systemOrange
        }
    }

    // The fans and the power line.
    Rectangle {
        objectName: "fanList"
        visible: root.panel.hasFans
        Layout.fillWidth: true
        implicitHeight: fanColumn.implicitHeight + 20
        radius: 10
        color: Theme.withOpacity(Theme.textPrimary, 0.05)
        antialiasing: true

        ColumnLayout {
            id: fanColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 8

            Repeater {
                model: root.panel.fans
                delegate: RowLayout {
                    required property var model
                    objectName: "fan_" + model.key
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        Layout.preferredWidth: 82
                        text: model.label
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textSecondary
                        elide: Text.ElideRight
                    }
                    HeatBar {
                        Layout.fillWidth: true
                        fraction: model.fraction
                        tint: DetailPalette.color(model.tint)
                    }
                    Text {
                        objectName: "fanSpeed"
                        Layout.preferredWidth: 112
                        horizontalAlignment: Text.AlignRight
                        text: model.speed
                        textFormat: Text.PlainText
                        font.family: Theme.digitsFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: DetailPalette.color(model.speedColor)
                        elide: Text.ElideLeft
                    }
                }
            }

            Rectangle {
                visible: root.panel.powerText !== ""
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.withOpacity(Theme.textPrimary, 0.06)
            }
            RowLayout {
                objectName: "fanPower"
                visible: root.panel.powerText !== ""
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.preferredWidth: 82
                    text: Texts.language, Texts.t("md.fan.power")
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                Text {
                    objectName: "fanPowerText"
                    text: root.panel.powerText
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
            }
        }
    }

    // Controls: the duration and the two boosts, or the restore button while boosting.
    RowLayout {
        objectName: "fanControls"
        Layout.fillWidth: true
        spacing: 8
        GlassTabBar {
            objectName: "fanDuration"
            visible: !root.panel.boosting
            Layout.preferredWidth: 116
            items: [5, 10]
            selection: root.panel.durationMinutes
            title: function (item) { return Texts.t(item === 5 ? "md.fan.min5" : "md.fan.min10") }
            onActivated: (item) => root.panel.durationMinutes = item
        }
        Item { Layout.fillWidth: true }
        SecondaryGlassButton {
            objectName: "fanBoostMax"
            visible: !root.panel.boosting
            enabled: root.panel.canBoost
            font.pixelSize: Theme.fontCallout
            text: Texts.language, Texts.t("md.fan.max")
            onClicked: root.panel.boostMax()
        }
        SecondaryGlassButton {
            objectName: "fanBoostMiddle"
            visible: !root.panel.boosting
            enabled: root.panel.canBoost
            font.pixelSize: Theme.fontCallout
            text: Texts.language, Texts.t("md.fan.middle")
            onClicked: root.panel.boostMiddle()
        }
        SecondaryGlassButton {
            objectName: "fanRestore"
            visible: root.panel.boosting
            font.pixelSize: Theme.fontCallout
            text: Texts.language, Texts.t("md.fan.restore")
            onClicked: root.panel.restore()
        }
    }

    Text {
        objectName: "fanStatus"
        Layout.fillWidth: true
        text: root.panel.statusText
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption2
        color: Theme.textTertiary
        wrapMode: Text.Wrap
    }
}
