import QtQuick
import Brinmoor

// The Full Disk Access tab: where this copy lives and whether it can read the Trash,
// whether the system granted the permission, and which features need it. The two
// probes are separate and can disagree.
SettingsForm {
    id: root
    required property SettingsViewModel vm

    AIFormSection {
        objectName: "copySection"
        title: Texts.t("settings.fda.copy")
        SettingsLabeledRow {
            objectName: "appPath"
            label: Texts.t("settings.fda.path")
            value: root.vm.bundlePath
            small: true
        }
        Row {
            objectName: "trashRow"
            spacing: 6
            SymbolIcon {
                objectName: "trashSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: root.vm.trashReadable ? "checkmark.circle.fill" : "xmark.circle.fill"
                size: 15
                color: root.vm.trashReadable ? Theme.systemGreen : Theme.systemOrange
            }
            Text {
                objectName: "trashText"
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t(root.vm.trashReadable ? "settings.fda.trashOK" : "settings.fda.trashNo")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
        }
        SecondaryGlassButton {
            objectName: "reveal"
            text: Texts.t("settings.fda.reveal")
            symbol: "folder"
            onClicked: root.vm.revealAppInFinder()
        }
        SettingsNote { text: Texts.t("settings.fda.copyCaption", [root.vm.bundlePath]) }
    }

    AIFormSection {
        objectName: "statusSection"
        title: Texts.t("settings.fda.status")
        Row {
            objectName: "statusRow"
            spacing: 8
            SymbolIcon {
                objectName: "statusSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: root.vm.fullDiskAccess ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                size: 15
                color: root.vm.fullDiskAccess ? Theme.systemGreen : Theme.systemOrange
            }
            Text {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t(root.vm.fullDiskAccess ? "settings.fda.granted" : "settings.fda.notGranted")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
        }
        // Only where the system has a pane that grants the access.
        SecondaryGlassButton {
            objectName: "openSettings"
            visible: root.vm.canOpenAccessSettings
            text: Texts.t("settings.fda.open")
            onClicked: root.vm.openFullDiskAccessSettings()
        }
    }

    AIFormSection {
        objectName: "whatSection"
        title: Texts.t("settings.fda.what")
        Repeater {
            model: [
                { "key": "settings.fda.mail", "symbol": "envelope" },
                { "key": "settings.fda.trash", "symbol": "trash" },
                { "key": "settings.fda.tcc", "symbol": "lock.doc" },
                { "key": "settings.fda.widest", "symbol": "internaldrive" }
            ]
            delegate: Row {
                required property var modelData
                spacing: 8
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: modelData.symbol
                    size: 15
                    color: Theme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.t(modelData.key)
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                }
            }
        }
        SettingsNote { text: Texts.t("settings.fda.allOrNothing") }
        SettingsNote { text: Texts.t("settings.fda.reEnable") }
    }
}
