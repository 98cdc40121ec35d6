import QtQuick
import QtQuick.Layouts
import Brinmoor

// The battery monitor's accessories: a heading with their number, then one row per
// device with its level as a bar and a figure, a warning mark at 20 % and below.
ColumnLayout {
    id: root

    property BatteryDevicesModel devices: ownDevices
    // What stands between the heading and the list (the nearby Bluetooth devices).
    property Component between: null

    BatteryDevicesModel { id: ownDevices }

    spacing: 8

    RowLayout {
        objectName: "devicesHeader"
        Layout.fillWidth: true
        Text {
            text: Texts.language, Texts.t("md.devices")
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "devicesCount"
            text: String(root.devices.count)
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
    }

    Loader {
        active: root.between !== null
        visible: active
        Layout.fillWidth: true
        sourceComponent: root.between
    }

    Text {
        objectName: "devicesNone"
        visible: root.devices.count === 0
        Layout.fillWidth: true
        text: Texts.language, Texts.t("md.devices.none")
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption2
        color: Theme.textTertiary
        wrapMode: Text.Wrap
    }

    Rectangle {
        objectName: "devicesList"
        visible: root.devices.count > 0
        Layout.fillWidth: true
        implicitHeight: list.implicitHeight + 20
        radius: 10
        color: Theme.withOpacity(Theme.textPrimary, 0.05)
        antialiasing: true

        ColumnLayout {
            id: list
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 8
            Repeater {
                model: root.devices
                delegate: RowLayout {
                    required property var model
                    objectName: "device_" + model.key
                    Layout.fillWidth: true
                    spacing: 8
                    SymbolIcon {
                        Layout.preferredWidth: 18
                        name: model.symbol
                        size: 13
                        color: Theme.textSecondary
                    }
                    Text {
                        objectName: "deviceName"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 20
                        text: model.name
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textPrimary
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                    }
                    SymbolIcon {
                        objectName: "deviceWarning"
                        visible: model.warning
                        name: "exclamationmark.triangle.fill"
                        size: Theme.fontCaption2
                        color: DetailPalette.color(model.levelColor)
                    }
                    Item { Layout.minimumWidth: 4; implicitWidth: 4 }
                    HeatBar {
                        Layout.preferredWidth: 54
                        fraction: model.fraction
                        tint: DetailPalette.color(model.levelColor)
                    }
                    Text {
                        objectName: "deviceLevel"
                        Layout.preferredWidth: 40
                        horizontalAlignment: Text.AlignRight
                        text: model.levelText
                        textFormat: Text.PlainText
                        font.family: Theme.digitsFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: DetailPalette.color(model.levelTextColor)
                    }
                }
            }
        }
    }
}
