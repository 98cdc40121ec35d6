import QtQuick
import Brinmoor

// The settings window: hosts the settings view once the program has it.
Window {
    id: window
    objectName: "settings"
    title: Texts.t("palette.settings")
    width: 720
    height: 560
    minimumWidth: 560
    minimumHeight: 420
    color: Theme.windowColor

    Loader {
        anchors.fill: parent
        source: AppShell.viewUrl("SettingsView")
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }
}
