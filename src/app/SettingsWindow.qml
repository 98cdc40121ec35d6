import QtQuick
import Brinmoor

// The settings window: a separate window of fixed size under the window manager's
// title bar, drawn in the program's window fill (no desktop here blurs what lies
// behind a window). It keeps its view model for its lifetime, so closing and
// reopening, or a change of language, keeps the tab and the running work.
Window {
    id: window
    objectName: "settings"
    // Looked up again when the language changes.
    title: Texts.language.length >= 0 ? Texts.t("palette.settings") : ""
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.CustomizeWindowHint
    width: 580
    height: 480
    minimumWidth: 580
    minimumHeight: 480
    maximumWidth: 580
    maximumHeight: 480
    color: Theme.windowColor

    property SettingsViewModel vm: SettingsViewModel {}

    // The probes follow the user back from the system's settings.
    onActiveChanged: if (active) vm.refresh()

    Connections {
        target: window.vm
        function onQuitRequested() { AppShell.quit() }
    }

    SettingsView {
        objectName: "settingsView"
        anchors.fill: parent
        vm: window.vm
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }
}
