import QtQuick
import Brinmoor

// The Updates section of the General tab: automatic checks, store lookups (where the
// system has a store), the feed
// address, Check now with the status line (and Install or copying a failure), then the
// security note. The check and the install belong to the updater and run to their end
// even when the window closes.
AIFormSection {
    id: root
    required property SettingsViewModel vm
    readonly property BrinmoorUpdater updates: BrinmoorUpdater
    title: Texts.t("settings.updates.section")

    SettingsSwitchRow {
        objectName: "autoUpdateSwitch"
        label: Texts.t("settings.updates.auto")
        checked: root.updates.automatic
        onToggled: (on) => root.updates.automatic = on
    }
    SettingsNote { text: Texts.t("settings.updates.autoCaption") }
    SettingsSwitchRow {
        objectName: "storeLookupsSwitch"
        visible: root.vm.showsStoreLookups
        label: Texts.t("settings.updates.storeLookups")
        checked: AppSettings.storeLookupsEnabled
        onToggled: (on) => AppSettings.storeLookupsEnabled = on
    }
    SettingsNote {
        objectName: "storeLookupsCaption"
        visible: root.vm.showsStoreLookups
        text: Texts.t("settings.updates.storeCaption")
    }
    AIFormRow {
        label: Texts.t("settings.updates.feed")
        controlWidth: 260
        AIFormTextField {
            objectName: "feedField"
            text: root.updates.feedURL
            onTextEdited: root.updates.feedURL = text
        }
    }
    Row {
        objectName: "updateActions"
        width: parent.width
        spacing: 8
        SecondaryGlassButton {
            id: checkButton
            objectName: "checkNow"
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.t("common.CheckNow")
            font.pixelSize: Theme.fontCaption + 1
            topPadding: 3
            bottomPadding: 3
            onClicked: root.updates.check()
        }
        SecondaryGlassButton {
            id: installButton
            objectName: "install"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.updates.status === "available"
            text: Texts.t("settings.updates.install", [root.updates.statusPayload])
            font.pixelSize: Theme.fontCaption + 1
            topPadding: 3
            bottomPadding: 3
            onClicked: root.updates.install()
        }
        Text {
            objectName: "updateStatus"
            anchors.verticalCenter: parent.verticalCenter
            // As wide as its text, up to the room the row leaves it.
            width: Math.min(implicitWidth, Math.max(0, parent.width - checkButton.width - 8
                                                    - (installButton.visible ? installButton.width + 8 : 0)
                                                    - (copyButton.visible ? copyButton.width + 8 : 0)))
            text: root.updates.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        RowIconButton {
            id: copyButton
            objectName: "copyError"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.updates.status === "failed"
            symbol: "doc.on.doc"
            help: Texts.t("common.CopyError")
            symbolSize: Theme.fontCaption + 2
            onClicked: root.vm.copyToClipboard(root.updates.statusText)
        }
    }
    SettingsNote { text: Texts.t("settings.updates.securityNote") }
}
