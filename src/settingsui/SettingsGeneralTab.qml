import QtQuick
import Brinmoor

// The General tab: privacy, appearance, language, behaviour, the menu-bar item, the
// four alerts, starting at login and the program's updates. Every control writes its
// setting the moment it changes.
SettingsForm {
    id: root
    required property SettingsViewModel vm
    readonly property AppSettings app: AppSettings
    readonly property AlertCenter alerts: AlertCenter
    readonly property var languages: ["system", "en", "de"]
    readonly property var metrics: ["icon", "cpu", "memory", "temp", "battery"]

    AIFormSection {
        objectName: "privacySection"
        title: Texts.t("settings.privacy.section")
        SettingsSwitchRow {
            objectName: "maskSwitch"
            label: Texts.t("settings.privacy.mask")
            caption: Texts.t("settings.privacy.maskCaption")
            checked: root.vm.maskNetwork
            onToggled: (on) => root.vm.maskNetwork = on
        }
        Item {
            width: parent.width
            height: preview.implicitHeight
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("settings.privacy.preview")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
            PrivacyIPView {
                id: preview
                objectName: "ipPreview"
                anchors.right: parent.right
                // Room for the sparkles above the end of the address.
                anchors.rightMargin: 22
                anchors.verticalCenter: parent.verticalCenter
                ip: "192.0.2.42"
                font: Qt.font({ family: Theme.monoFontFamily, pixelSize: 11 })
                showSparkles: true
            }
        }
        SettingsNote { text: Texts.t("settings.privacy.explanation") }
    }

    AIFormSection {
        objectName: "appearanceSection"
        title: Texts.t("settings.appearance.section")
        AIFormRow {
            label: Texts.t("settings.appearance.theme")
            controlWidth: themePicker.implicitWidth
            GlassTabBar {
                id: themePicker
                objectName: "themePicker"
                items: ["System", "Light", "Dark"]
                title: function (item) {
                    return item === "System" ? Texts.t("settings.appearance.automatic")
                         : item === "Light" ? Texts.t("settings.appearance.light")
                         : Texts.t("settings.appearance.dark")
                }
                selection: root.app.theme
                onActivated: (item) => root.app.theme = item
            }
        }
        SettingsNote { objectName: "themeCaption"; text: root.vm.themeCaption }
        Repeater {
            model: [
                { "key": "settings.appearance.glass", "setting": "glass", "to": 1 },
                { "key": "settings.appearance.popup", "setting": "popupClarity", "to": 1 },
                { "key": "settings.appearance.windowTint", "setting": "windowTint", "to": 0.5 },
                { "key": "settings.appearance.popupTint", "setting": "popupTint", "to": 0.5 }
            ]
            delegate: AIFormRow {
                required property var modelData
                objectName: "appearance_" + modelData.setting
                label: root.vm.percentLabel(modelData.key, root.app[modelData.setting])
                controlWidth: 200
                SettingsSlider {
                    objectName: "slider"
                    width: parent.width
                    from: 0
                    to: modelData.to
                    value: root.app[modelData.setting]
                    onMoved: root.app[modelData.setting] = value
                }
            }
        }
        SettingsNote { text: Texts.t("settings.appearance.tintCaption") }
    }

    AIFormSection {
        objectName: "languageSection"
        title: Texts.t("settings.language.section")
        AIFormRow {
            label: Texts.t("settings.language.label")
            controlWidth: 180
            AIFormPicker {
                objectName: "languagePicker"
                model: [Texts.t("settings.language.system"), "English", "Deutsch"]
                currentIndex: Math.max(0, root.languages.indexOf(root.app.language))
                onActivated: (index) => root.app.language = root.languages[index]
            }
        }
        SettingsNote { text: Texts.t("settings.language.pending") }
    }

    AIFormSection {
        objectName: "behaviorSection"
        title: Texts.t("settings.behavior.section")
        SettingsSwitchRow {
            objectName: "menuBarSwitch"
            label: Texts.t("settings.behavior.menuBar")
            checked: root.app.keepInMenuBar
            onToggled: (on) => root.app.keepInMenuBar = on
        }
        // Only where the system shows the program in a dock.
        SettingsSwitchRow {
            objectName: "dockSwitch"
            visible: root.vm.showsDockSetting
            label: Texts.t("settings.behavior.dock")
            checked: root.app.keepInDock
            onToggled: (on) => root.app.keepInDock = on
        }
        SettingsNote {
            objectName: "dockCaption"
            visible: root.vm.showsDockSetting
            text: Texts.t("settings.behavior.dockCaption")
        }
        SettingsSwitchRow {
            objectName: "soundsSwitch"
            label: Texts.t("settings.behavior.sounds")
            checked: root.app.playSounds
            onToggled: (on) => root.app.playSounds = on
        }
    }

    AIFormSection {
        objectName: "menuBarSection"
        title: Texts.t("settings.menubar.section")
        AIFormRow {
            label: Texts.t("settings.menubar.show")
            controlWidth: 180
            AIFormPicker {
                objectName: "metricPicker"
                model: root.metrics.map((metric) => Texts.t("settings.menubar." + metric))
                currentIndex: Math.max(0, root.metrics.indexOf(root.app.menuBarMetric))
                onActivated: (index) => root.app.menuBarMetric = root.metrics[index]
            }
        }
        SettingsSwitchRow {
            objectName: "compactSwitch"
            label: Texts.t("settings.menubar.compact")
            checked: root.app.menuBarCompact
            onToggled: (on) => root.app.menuBarCompact = on
        }
        SettingsNote { text: Texts.t("settings.menubar.caption") }
    }

    AIFormSection {
        objectName: "alertsSection"
        title: Texts.t("settings.alerts.section")
        Repeater {
            model: [
                { "name": "temperature", "enabled": "temperatureEnabled", "limit": "temperatureLimit", "from": 70, "to": 110, "step": 1, "suffix": "°C" },
                { "name": "disk", "enabled": "diskEnabled", "limit": "diskLimitGB", "from": 2, "to": 60, "step": 1, "suffix": "GB" },
                { "name": "cpu", "enabled": "cpuEnabled", "limit": "cpuLimitPercent", "from": 50, "to": 100, "step": 5, "suffix": "%" },
                { "name": "battery", "enabled": "batteryEnabled", "limit": "batteryLimitPercent", "from": 5, "to": 40, "step": 5, "suffix": "%" }
            ]
            delegate: Column {
                id: alert
                required property var modelData
                objectName: "alert_" + modelData.name
                width: parent.width
                spacing: 6
                SettingsSwitchRow {
                    objectName: "alertSwitch"
                    label: Texts.t("settings.alerts." + alert.modelData.name)
                    checked: root.alerts[alert.modelData.enabled]
                    onToggled: (on) => root.alerts[alert.modelData.enabled] = on
                }
                SettingsSliderRow {
                    objectName: "limitRow"
                    visible: root.alerts[alert.modelData.enabled]
                    vm: root.vm
                    value: root.alerts[alert.modelData.limit]
                    from: alert.modelData.from
                    to: alert.modelData.to
                    step: alert.modelData.step
                    suffix: alert.modelData.suffix
                    onMoved: (value) => root.alerts[alert.modelData.limit] = value
                }
            }
        }
        SettingsNote { text: Texts.t("settings.alerts.caption") }
    }

    AIFormSection {
        objectName: "startupSection"
        title: Texts.t("settings.startup.section")
        SettingsSwitchRow {
            objectName: "loginSwitch"
            label: Texts.t("settings.startup.login")
            checked: root.app.launchAtLogin
            onToggled: (on) => root.app.launchAtLogin = on
        }
        SettingsNote { text: Texts.t("settings.startup.caption") }
        Text {
            objectName: "startupStatus"
            width: parent.width
            text: root.vm.startupStatus
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontCaption2
            color: root.vm.startupFailed ? Theme.systemOrange : Theme.textTertiary
        }
    }

    SettingsUpdatesSection {
        objectName: "updatesSection"
        vm: root.vm
    }
}
