import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// Bluetooth LE devices advertising nearby, found by a short scan the user starts:
// why scanning cannot work when it cannot, the ten strongest devices with their
// signal, and the scan / stop button. Nothing is connected or paired.
ColumnLayout {
    id: root

    property NearbyBluetoothModel vm

    function signalColor(name) {
        return name === "green" ? Theme.systemGreen : name === "orange" ? Theme.systemOrange : Theme.systemRed
    }

    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separatorColor
        opacity: 0.35
    }

    RowLayout {
        objectName: "bluetoothHeader"
        Layout.fillWidth: true
        spacing: 6
        SymbolIcon { name: "dot.radiowaves.left.and.right"; size: 11; color: Theme.textSecondary }
        Text {
            objectName: "bluetoothTitle"
            text: (Texts.language === "" ? "" : Texts.t("bt.title"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "bluetoothCount"
            visible: text !== ""
            text: root.vm ? root.vm.countText : ""
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
    }

    RowLayout {
        objectName: "bluetoothScanning"
        visible: root.vm !== null && root.vm.message === "scanning"
        spacing: 6
        BusyIndicator {
            implicitWidth: 16
            implicitHeight: 16
            running: parent.visible
        }
        Text {
            text: root.vm ? root.vm.messageText : ""
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textSecondary
        }
    }
    // Bluetooth off, access denied, no Bluetooth LE, or nothing found. This system has
    // no settings page for a program's Bluetooth access, so no button leads there.
    Text {
        objectName: "bluetoothMessage"
        visible: root.vm !== null && root.vm.message !== "" && root.vm.message !== "scanning"
        Layout.fillWidth: true
        text: root.vm ? root.vm.messageText : ""
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption2
        color: root.vm && root.vm.message === "empty" ? Theme.textTertiary : Theme.textSecondary
        wrapMode: Text.Wrap
    }

    Rectangle {
        objectName: "bluetoothDevices"
        visible: root.vm !== null && root.vm.rows.count > 0
        Layout.fillWidth: true
        implicitHeight: deviceColumn.implicitHeight + 20
        radius: 10
        color: Theme.withOpacity(Theme.textPrimary, 0.05)
        ColumnLayout {
            id: deviceColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 6
            Repeater {
                model: root.vm ? root.vm.rows : null
                delegate: RowLayout {
                    id: device
                    required property var model
                    objectName: "device_" + model.key
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        objectName: "signalDot"
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: 3
                        color: root.signalColor(device.model.signalColor)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: device.model.name
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textPrimary
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                    }
                    Text {
                        Layout.leftMargin: 4
                        text: device.model.signalText
                        textFormat: Text.PlainText
                        font.family: Theme.digitsFontFamily
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        SecondaryGlassButton {
            objectName: "bluetoothButton"
            text: root.vm ? root.vm.buttonText : ""
            font.pixelSize: Theme.fontCaption + 1
            onClicked: root.vm.press()
        }
        Item { Layout.fillWidth: true }
    }

    Text {
        Layout.fillWidth: true
        text: (Texts.language === "" ? "" : Texts.t("bt.note"))
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption2
        color: Theme.textTertiary
        wrapMode: Text.Wrap
    }
}
