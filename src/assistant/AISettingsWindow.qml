import QtQuick
import Brinmoor

// The assistant settings window: an ordinary window of the program that can be closed
// but not minimised; closing only hides it, so the next request shows it as it was.
Window {
    id: window
    objectName: "assistantSettings"
    required property AISettingsViewModel vm
    // Looked up again when the language changes.
    title: Texts.language.length >= 0 ? Texts.t("ai.settings.title") : ""
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.CustomizeWindowHint
    width: 720
    height: 720
    minimumWidth: 720
    minimumHeight: 720
    maximumWidth: 720
    maximumHeight: 720
    color: Theme.windowColor

    // Rebuilt when the language changes, so that every text is looked up anew; the
    // form's state lives in `vm` and stays.
    Loader {
        id: content
        anchors.fill: parent
        property string language: Texts.language
        onLanguageChanged: { active = false; active = true }
        sourceComponent: AISettingsView {
            objectName: "assistantSettingsView"
            vm: window.vm
            onCloseRequested: window.close()
        }
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }
}
