import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// The vitals sheet: a 760 × 640 translucent panel with the title and the close button
// above a scrolling body of gauges, tiles, active alerts, temperature sensors and
// batteries. In a window smaller than the panel the sheet is cut to the window and
// the body scrolls.
Item {
    id: root
    property VitalsViewModel vm: VitalsViewModel {}
    // The fans, as the sensors detail panel shows them too.
    property FanPanelModel fanPanel: FanPanelModel {}

    signal dismissRequested()

    function t(key, args) {
        Texts.language
        return args === undefined ? Texts.t(key) : Texts.t(key, args)
    }
    function tint(name) {
        Theme.dark
        return Theme.named(name)
    }

    implicitWidth: 760
    implicitHeight: 640

    Connections {
        target: root.vm
        function onDismissRequested() { root.dismissRequested() }
    }
    Component.onCompleted: vm.appeared()

    // The panel: the material, the appearance's veil and a thin light rim.
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.windowColor
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.dark ? Qt.rgba(0, 0, 0, 0.3) : Qt.rgba(1, 1, 1, 0.55)
        border.width: 0.6
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "vitalsHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 18
            Layout.bottomMargin: 10
            spacing: 10
            Column {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "vitalsTitle"
                    text: root.t("vitals.title")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 26
                    font.bold: true
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "vitalsProcessor"
                    width: parent.width
                    text: root.vm.processorName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }
            AbstractButton {
                id: closeButton
                objectName: "vitalsClose"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 22
                implicitHeight: 22
                hoverEnabled: true
                onClicked: root.vm.close()
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: root.t("vitals.close")
                contentItem: SymbolIcon {
                    name: "xmark.circle.fill"
                    size: 18
                    color: Theme.textSecondary
                }
                background: Item {}
            }
        }

        Flickable {
            id: body
            objectName: "vitalsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: sections.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: sections
                x: 20
                y: 20
                width: body.width - 40
                spacing: 16

                // a. The three gauges.
                RowLayout {
                    objectName: "gaugeRow"
                    Layout.fillWidth: true
                    spacing: 14
                    Repeater {
                        model: root.vm.gauges
                        BrinmoorCard {
                            objectName: "gauge-" + model.key
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            padding: 14
                            Column {
                                spacing: 8
                                RingGauge {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 132
                                    height: 132
                                    fraction: model.fraction
                                    center: model.center
                                    caption: model.caption
                                    tint: root.tint(model.tint)
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: model.title
                                    textFormat: Text.PlainText
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: Theme.textSecondary
                                }
                            }
                        }
                    }
                }

                // b. Power, thermal state, uptime and the number of alerts.
                RowLayout {
                    objectName: "tileRow"
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: root.vm.tiles
                        Rectangle {
                            objectName: "tile-" + model.key
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: tileContent.implicitHeight + 20
                            radius: 10
                            color: Theme.withOpacity(Theme.textPrimary, 0.05)
                            RowLayout {
                                id: tileContent
                                x: 10
                                y: 10
                                width: parent.width - 20
                                spacing: 8
                                SymbolIcon {
                                    objectName: "tileIcon"
                                    name: model.icon
                                    size: 11
                                    color: root.tint(model.iconColor)
                                }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    Text {
                                        text: model.title
                                        textFormat: Text.PlainText
                                        font.family: Theme.uiFontFamily
                                        font.pixelSize: 10
                                        font.weight: Font.DemiBold
                                        color: Theme.textSecondary
                                    }
                                    Text {
                                        objectName: "tileValue"
                                        width: parent.width
                                        text: model.value
                                        textFormat: Text.PlainText
                                        font.family: Theme.digitsFontFamily
                                        font.pixelSize: 12
                                        font.weight: Font.DemiBold
                                        color: Theme.textPrimary
                                        maximumLineCount: 1
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPixelSize: 10
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }
                }

                // c. The active alerts, while there are any.
                BrinmoorCard {
                    objectName: "alertsCard"
                    visible: root.vm.hasAlerts
                    Layout.fillWidth: true
                    padding: 12
                    Column {
                        spacing: 8
                        RowLayout {
                            width: parent.width
                            spacing: 6
                            SymbolIcon {
                                name: "exclamationmark.triangle.fill"
                                size: 13
                                color: Theme.systemOrange
                            }
                            Text {
                                text: root.t("vitals.alerts")
                                textFormat: Text.PlainText
                                font.family: Theme.uiFontFamily
                                font.pixelSize: Theme.fontHeadline
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Item { Layout.fillWidth: true }
                            AbstractButton {
                                objectName: "clearAlerts"
                                implicitWidth: 18
                                implicitHeight: 18
                                onClicked: root.vm.clearAlerts()
                                contentItem: SymbolIcon {
                                    name: "xmark"
                                    size: 10
                                    color: Theme.textSecondary
                                }
                                background: Item {}
                            }
                        }
                        Repeater {
                            model: root.vm.alerts
                            Row {
                                objectName: "alert-" + model.key
                                width: parent.width
                                spacing: 8
                                Item {
                                    width: 16
                                    height: alertIcon.height
                                    SymbolIcon {
                                        id: alertIcon
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        name: model.icon
                                        size: 11
                                        color: Theme.systemOrange
                                    }
                                }
                                Text {
                                    width: parent.width - 24
                                    text: model.message
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontCaption
                                    color: Theme.textPrimary
                                }
                            }
                        }
                    }
                }

                // d. Temperature sensors.
                ColumnLayout {
                    objectName: "sensorsSection"
                    Layout.fillWidth: true
                    spacing: 8
                    VitalsSectionHeader {
                        objectName: "sensorsHeader"
                        Layout.fillWidth: true
                        title: root.t("vitals.sensors")
                        trailing: root.vm.sensorCount
                    }
                    VitalsBox {
                        Layout.fillWidth: true
                        Text {
                            objectName: "sensorsNone"
                            visible: !root.vm.hasSensors
                            text: root.t("md.sensors.none")
                            textFormat: Text.PlainText
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textTertiary
                        }
                        Repeater {
                            model: root.vm.sensors
                            RowLayout {
                                objectName: "sensor-" + model.key
                                width: parent.width
                                spacing: 8
                                Text {
                                    Layout.preferredWidth: 96
                                    text: model.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textSecondary
                                }
                                HeatBar {
                                    Layout.fillWidth: true
                                    fraction: model.fraction
                                    tint: root.tint(model.tint)
                                }
                                Text {
                                    objectName: "sensorValue"
                                    Layout.preferredWidth: 52
                                    horizontalAlignment: Text.AlignRight
                                    text: model.value
                                    textFormat: Text.PlainText
                                    font.family: Theme.digitsFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textPrimary
                                }
                            }
                        }
                    }
                }

                // e. The fans with the power draw, the boost controls and their state.
                ColumnLayout {
                    objectName: "fanSection"
                    Layout.fillWidth: true
                    spacing: 8
                    VitalsSectionHeader {
                        objectName: "fanHeader"
                        Layout.fillWidth: true
                        title: root.t("vitals.fans")
                        trailing: root.fanPanel.boostText
                    }
                    VitalsBox {
                        objectName: "fanBox"
                        Layout.fillWidth: true
                        Repeater {
                            model: root.fanPanel.fans
                            RowLayout {
                                objectName: "fan-" + model.key
                                width: parent.width
                                spacing: 8
                                Text {
                                    Layout.preferredWidth: 96
                                    text: model.label
                                    textFormat: Text.PlainText
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textSecondary
                                }
                                HeatBar {
                                    Layout.fillWidth: true
                                    fraction: model.fraction
                                    tint: root.tint(model.tint)
                                }
                                Text {
                                    objectName: "fanSpeed"
                                    Layout.preferredWidth: 120
                                    horizontalAlignment: Text.AlignRight
                                    text: model.speed
                                    textFormat: Text.PlainText
                                    font.family: Theme.digitsFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: model.speedColor === "primary" ? Theme.textPrimary : Theme.textSecondary
                                }
                            }
                        }
                        Rectangle {
                            visible: root.fanPanel.powerText !== ""
                            width: parent.width
                            height: 1
                            color: Theme.withOpacity(Theme.textPrimary, 0.06)
                        }
                        RowLayout {
                            objectName: "fanPowerRow"
                            visible: root.fanPanel.powerText !== ""
                            width: parent.width
                            Text {
                                Layout.preferredWidth: 96
                                text: root.t("md.fan.power")
                                textFormat: Text.PlainText
                                font.family: Theme.uiFontFamily
                                font.pixelSize: Theme.fontCallout
                                color: Theme.textSecondary
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "fanPower"
                                text: root.fanPanel.powerText
                                textFormat: Text.PlainText
                                font.family: Theme.digitsFontFamily
                                font.pixelSize: Theme.fontCallout
                                color: Theme.textSecondary
                            }
                        }
                    }
                    RowLayout {
                        objectName: "fanControls"
                        Layout.fillWidth: true
                        spacing: 8
                        GlassTabBar {
                            objectName: "fanDuration"
                            visible: !root.fanPanel.boosting
                            Layout.preferredWidth: 116
                            items: [5, 10]
                            selection: root.fanPanel.durationMinutes
                            title: function (item) { return root.t(item === 5 ? "md.fan.min5" : "md.fan.min10") }
                            onActivated: (item) => root.fanPanel.durationMinutes = item
                        }
                        Item { Layout.fillWidth: true }
                        SecondaryGlassButton {
                            objectName: "fanMax"
                            visible: !root.fanPanel.boosting
                            enabled: root.fanPanel.canBoost
                            text: root.t("md.fan.max")
                            font.pixelSize: Theme.fontCaption + 1
                            onClicked: root.fanPanel.boostMax()
                        }
                        SecondaryGlassButton {
                            objectName: "fanMiddle"
                            visible: !root.fanPanel.boosting
                            enabled: root.fanPanel.canBoost
                            text: root.t("md.fan.middle")
                            font.pixelSize: Theme.fontCaption + 1
                            onClicked: root.fanPanel.boostMiddle()
                        }
                        SecondaryGlassButton {
                            objectName: "fanRestore"
                            visible: root.fanPanel.boosting
                            text: root.t("md.fan.restore")
                            font.pixelSize: Theme.fontCaption + 1
                            onClicked: root.fanPanel.restore()
                        }
                    }
                    Text {
                        objectName: "fanStatus"
                        Layout.fillWidth: true
                        text: root.fanPanel.statusText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                    }
                }

                // f. The computer's battery and the accessories' batteries.
                ColumnLayout {
                    objectName: "batterySection"
                    Layout.fillWidth: true
                    spacing: 8
                    VitalsSectionHeader {
                        objectName: "batteryHeader"
                        Layout.fillWidth: true
                        title: root.t("vitals.battery")
                        trailing: root.vm.charge
                    }
                    VitalsBox {
                        Layout.fillWidth: true
                        Repeater {
                            model: root.vm.batteryRows
                            RowLayout {
                                objectName: "batteryRow-" + model.key
                                width: parent.width
                                Text {
                                    text: model.label
                                    textFormat: Text.PlainText
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textSecondary
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    objectName: "batteryValue"
                                    text: model.value
                                    textFormat: Text.PlainText
                                    font.family: Theme.digitsFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textPrimary
                                }
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Theme.withOpacity(Theme.textPrimary, 0.06)
                        }
                        Repeater {
                            model: root.vm.devices
                            RowLayout {
                                objectName: "device-" + model.key
                                width: parent.width
                                spacing: 8
                                SymbolIcon {
                                    Layout.preferredWidth: 16
                                    name: model.symbol
                                    size: 12
                                    color: Theme.textSecondary
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: model.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textPrimary
                                }
                                Text {
                                    objectName: "deviceLevel"
                                    text: model.level
                                    textFormat: Text.PlainText
                                    font.family: Theme.digitsFontFamily
                                    font.pixelSize: Theme.fontCallout
                                    color: root.tint(model.levelColor)
                                }
                            }
                        }
                        Text {
                            objectName: "noDevices"
                            visible: root.vm.devices.count === 0
                            width: parent.width
                            text: root.t("vitals.noDevices")
                            textFormat: Text.PlainText
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textTertiary
                        }
                    }
                }
            }
        }
    }
}
