import QtQuick
import Brinmoor

// The Zelvie tab: the user's name, the assistant's switches with the privacy
// disclosure, and the token usage with its estimated cost and a reset.
SettingsForm {
    id: root
    required property SettingsViewModel vm
    readonly property AppSettings app: AppSettings
    readonly property AISettings ai: AISettings

    AIFormSection {
        objectName: "youSection"
        title: Texts.t("settings.zelvie.you")
        AIFormRow {
            label: Texts.t("settings.zelvie.yourName")
            controlWidth: 240
            AIFormTextField {
                objectName: "nameField"
                text: root.app.userName
                // Stored as typed, spaces and all.
                onTextEdited: root.app.userName = text
            }
        }
        SettingsNote { text: Texts.t("settings.zelvie.nameCaption") }
    }

    AIFormSection {
        objectName: "assistantSection"
        title: Texts.t("settings.zelvie.assistant")
        Text {
            objectName: "persona"
            width: parent.width
            text: Texts.t("settings.zelvie.isZelvie")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        SettingsSwitchRow {
            objectName: "enableSwitch"
            label: Texts.t("settings.zelvie.enable")
            checked: root.ai.aiEnabled
            onToggled: (on) => root.ai.aiEnabled = on
        }
        SettingsSwitchRow {
            objectName: "autoSwitch"
            label: Texts.t("settings.zelvie.auto")
            checked: root.app.zelvieAutoRecommend
            onToggled: (on) => root.app.zelvieAutoRecommend = on
        }
        SecondaryGlassButton {
            objectName: "openAISettings"
            text: Texts.t("common.OpenAISettings")
            symbol: "sparkles"
            onClicked: root.vm.showAISettings = true
        }
        SettingsNote { objectName: "disclosure"; text: root.vm.disclosure }
        SettingsNote { text: Texts.t("settings.zelvie.neverAuto") }
    }

    AIFormSection {
        objectName: "usageSection"
        title: Texts.t("settings.zelvie.usage")
        SettingsLabeledRow {
            objectName: "inputTokens"
            label: Texts.t("settings.zelvie.inputTokens")
            value: root.vm.inputTokensText
        }
        SettingsLabeledRow {
            objectName: "outputTokens"
            label: Texts.t("settings.zelvie.outputTokens")
            value: root.vm.outputTokensText
        }
        SettingsLabeledRow {
            objectName: "estimatedCost"
            label: Texts.t("settings.zelvie.estimatedCost")
            value: root.vm.costText
        }
        SecondaryGlassButton {
            objectName: "resetUsage"
            text: Texts.t("settings.zelvie.reset")
            font.pixelSize: Theme.fontCaption + 1
            topPadding: 3
            bottomPadding: 3
            onClicked: root.vm.resetUsage()
        }
    }
}
