import QtQuick
import Brinmoor

// The settings window's content: the tab bar over the selected tab, and the Data tab's
// two confirmations over everything. Its state lives in `vm`, which the window keeps,
// so a rebuild (a change of language) keeps the tab and the confirmations.
Item {
    id: root
    required property SettingsViewModel vm
    implicitWidth: 580
    implicitHeight: 480

    // Rebuilt from scratch when the language changes, so every text is looked up anew;
    // the probes are taken again with every build. The rebuild waits for the end of
    // the turn: the language picker that asked for it must not go while it reports.
    Loader {
        id: content
        objectName: "content"
        anchors.fill: parent
        property string language: Texts.language
        function rebuild() { active = false; active = true }
        onLanguageChanged: Qt.callLater(rebuild)
        sourceComponent: body
    }

    Component {
        id: body
        Item {
            Component.onCompleted: root.vm.refresh()

            Rectangle {
                anchors.fill: parent
                color: Theme.windowColor
            }

            SettingsTabBar {
                id: tabBar
                objectName: "tabBar"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                vm: root.vm
                tabs: ["general", "zelvie", "scanning", "data", "fda", "about"]
            }
            Rectangle {
                id: rule
                anchors.left: parent.left
                anchors.right: parent.right
                y: tabBar.y + tabBar.height + 8
                height: 1
                color: Theme.separatorColor
            }

            Loader {
                id: page
                objectName: "page"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: rule.bottom
                anchors.bottom: parent.bottom
                sourceComponent: {
                    switch (root.vm.selectedTab) {
                    case "zelvie": return assistantTab
                    case "scanning": return scanningTab
                    case "data": return dataTab
                    case "fda": return fdaTab
                    case "about": return aboutTab
                    default: return generalTab
                    }
                }
            }
            Component { id: generalTab; SettingsGeneralTab { objectName: "generalTab"; vm: root.vm } }
            Component { id: assistantTab; SettingsAssistantTab { objectName: "assistantTab"; vm: root.vm } }
            Component { id: scanningTab; SettingsScanningTab { objectName: "scanningTab"; vm: root.vm } }
            Component { id: dataTab; SettingsDataTab { objectName: "dataTab"; vm: root.vm } }
            Component { id: fdaTab; SettingsFdaTab { objectName: "fdaTab"; vm: root.vm } }
            Component { id: aboutTab; SettingsAboutTab { objectName: "aboutTab"; vm: root.vm } }

            ModalAlert {
                objectName: "confirmDeleteHistory"
                anchors.fill: parent
                visible: root.vm.confirmDeleteHistory
                title: Texts.t("settings.data.confirmHistoryTitle")
                message: Texts.t("settings.data.confirmHistoryBody")
                buttons: [
                    { "text": Texts.t("common.Delete"), "role": "destructive", "action": "delete" },
                    { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
                ]
                onChosen: (action) => {
                    root.vm.confirmDeleteHistory = false
                    if (action === "delete") root.vm.deleteHistory()
                }
            }
            ModalAlert {
                objectName: "confirmResetAll"
                anchors.fill: parent
                visible: root.vm.confirmResetAll
                title: Texts.t("settings.data.confirmAllTitle")
                message: Texts.t("settings.data.confirmAllBody")
                buttons: [
                    { "text": Texts.t("settings.data.deleteEverything"), "role": "destructive", "action": "reset" },
                    { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
                ]
                onChosen: (action) => {
                    root.vm.confirmResetAll = false
                    if (action === "reset") root.vm.deleteEverything()
                }
            }
        }
    }
}
