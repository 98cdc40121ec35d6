import QtQuick
import QtQuick.Dialogs
import Brinmoor

// The Scanning tab: excluded folders, the scheduled scan, the privacy scan, malware
// protection with the signature feed, and the categories of the scheduled scan.
SettingsForm {
    id: root
    required property SettingsViewModel vm
    readonly property AppSettings app: AppSettings
    readonly property bool scheduled: app.scheduledScanEnabled
    readonly property bool malware: app.malwareScanningEnabled

    AIFormSection {
        objectName: "exclusionsSection"
        title: Texts.t("settings.exclusions.section")
        Repeater {
            model: root.vm.exclusions
            delegate: Item {
                id: exclusion
                required property string display
                objectName: "exclusionRow"
                width: parent.width
                height: Math.max(pathText.implicitHeight, removeButton.implicitHeight)
                Text {
                    id: pathText
                    anchors.left: parent.left
                    anchors.right: removeButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: exclusion.display
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textPrimary
                }
                RowIconButton {
                    id: removeButton
                    objectName: "removeExclusion"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "xmark.circle.fill"
                    tint: Theme.textTertiary
                    symbolSize: 14
                    onClicked: root.vm.removeExcludedFolder(exclusion.display)
                }
            }
        }
        SettingsNote {
            objectName: "noExclusions"
            visible: ScanExclusions.paths.length === 0
            text: Texts.t("settings.exclusions.none")
        }
        SecondaryGlassButton {
            objectName: "addExclusion"
            text: Texts.t("settings.exclusions.add")
            symbol: "plus"
            onClicked: folderDialog.open()
        }
        SettingsNote { text: Texts.t("settings.exclusions.caption") }
    }

    AIFormSection {
        objectName: "scheduledSection"
        title: Texts.t("settings.scan.scheduled")
        SettingsSwitchRow {
            objectName: "backgroundSwitch"
            label: Texts.t("settings.scan.background")
            checked: root.scheduled
            onToggled: (on) => root.app.scheduledScanEnabled = on
        }
        AIFormRow {
            label: Texts.t("settings.scan.frequency")
            controlWidth: 160
            enabled: root.scheduled
            opacity: enabled ? 1 : 0.55
            AIFormPicker {
                objectName: "frequencyPicker"
                readonly property var values: ["daily", "weekly"]
                model: [Texts.t("settings.scan.daily"), Texts.t("settings.scan.weekly")]
                currentIndex: Math.max(0, values.indexOf(root.app.scheduledScanFrequency))
                onActivated: (index) => root.app.scheduledScanFrequency = values[index]
            }
        }
        SettingsSwitchRow {
            objectName: "notifySwitch"
            enabled: root.scheduled
            label: Texts.t("settings.scan.notify")
            checked: root.app.notificationsEnabled
            onToggled: (on) => root.app.notificationsEnabled = on
        }
        Text {
            objectName: "lastRun"
            visible: root.vm.lastRunText !== ""
            width: parent.width
            text: root.vm.lastRunText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        SettingsNote { text: Texts.t("settings.scan.caption") }
    }

    AIFormSection {
        objectName: "privacyScanSection"
        title: Texts.t("settings.scan.privacy")
        SettingsSwitchRow {
            objectName: "leftoversSwitch"
            label: Texts.t("settings.scan.leftovers")
            checked: root.app.privacyIncludeLeftovers
            onToggled: (on) => root.app.privacyIncludeLeftovers = on
        }
        SettingsNote { text: Texts.t("settings.scan.leftoversCaption") }
    }

    AIFormSection {
        objectName: "malwareSection"
        title: Texts.t("settings.scan.malware")
        SettingsSwitchRow {
            objectName: "malwareSwitch"
            label: Texts.t("settings.scan.enableMalware")
            checked: root.malware
            onToggled: (on) => root.vm.setMalwareScanning(on)
        }
        SettingsSwitchRow {
            objectName: "xprotectSwitch"
            enabled: root.malware
            label: Texts.t("settings.scan.xprotect")
            checked: root.app.malwareXProtectEnabled
            onToggled: (on) => root.app.malwareXProtectEnabled = on
        }
        SettingsSwitchRow {
            objectName: "watchSwitch"
            enabled: root.malware
            label: Texts.t("settings.scan.watch")
            checked: root.app.malwareMonitorEnabled
            onToggled: (on) => root.vm.setWatchLaunchItems(on)
        }
        SettingsSwitchRow {
            objectName: "quarantineSwitch"
            enabled: root.malware
            label: Texts.t("settings.scan.quarantine")
            checked: root.app.malwareQuarantineEnabled
            onToggled: (on) => root.app.malwareQuarantineEnabled = on
        }
        Column {
            width: parent.width
            spacing: 4
            Text {
                text: Texts.t("settings.scan.feed")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            AIFormTextField {
                objectName: "malwareFeedField"
                text: root.app.malwareFeedURL
                placeholderText: "https://"
                onTextEdited: root.app.malwareFeedURL = text
            }
        }
        Row {
            objectName: "feedRow"
            width: parent.width
            spacing: 8
            SecondaryGlassButton {
                objectName: "updateDefinitions"
                anchors.verticalCenter: parent.verticalCenter
                enabled: !root.vm.updatingFeed && root.app.malwareFeedURL !== ""
                text: Texts.t("settings.scan.updateDefinitions")
                font.pixelSize: Theme.fontCaption + 1
                topPadding: 3
                bottomPadding: 3
                onClicked: root.vm.updateFeedDefinitions()
            }
            FoldersSpinner {
                objectName: "feedSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.vm.updatingFeed
            }
            Text {
                objectName: "feedStatus"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.vm.feedStatus !== ""
                text: root.vm.feedStatus
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        SettingsNote { objectName: "xprotectCaption"; text: root.vm.xprotectCaption }
        SettingsNote { text: Texts.t("settings.scan.quarantineCaption") }
    }

    AIFormSection {
        objectName: "categoriesSection"
        title: Texts.t("settings.scan.categories")
        Repeater {
            model: root.vm.categories
            delegate: SettingsSwitchRow {
                required property string display
                objectName: "category_" + display
                enabled: root.scheduled
                label: root.vm.categoryName(display)
                checked: root.app.scheduledCategories.indexOf(display) >= 0
                onToggled: (on) => root.vm.setCategoryScheduled(display, on)
            }
        }
    }

    // The desktop's folder dialog; one folder per choice.
    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        acceptLabel: Texts.t("settings.exclusions.add")
        // Without a folder of its own it would open where the program was started.
        currentFolder: root.vm.homeFolder()
        onAccepted: root.vm.addExcludedFolders([selectedFolder])
    }
}
