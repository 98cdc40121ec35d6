import QtQuick
import Brinmoor

// The assistant settings window: an ordinary window of the program that can be closed
// but not minimised; closing only hides it, so the next request shows it as it was.
Window {
    id: window
    objectName: "assistantSettings"
    required property AISettingsViewModel vm
    title: Texts.t("ai.settings.title")
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.CustomizeWindowHint
    width: 720
    height: 720
    minimumWidth: 720
    minimumHeight: 720
    maximumWidth: 720
    maximumHeight: 720
    color: Theme.windowColor

    AISettingsView {
        objectName: "assistantSettingsView"
        anchors.fill: parent
        vm: window.vm
        onCloseRequested: window.close()
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }
}
