import QtQuick
import QtQuick.Controls
import QtQml.Models
import Brinmoor

// The main window "main". It hosts the main window view once the program has it, and
// carries the application's commands: Ctrl+K opens the command palette, Ctrl+1 to
// Ctrl+9 go to the Go menu's modules, Ctrl+, opens the settings. The commands only
// raise requests on the router; the main window view acts on them.
ApplicationWindow {
    id: window
    objectName: "main"
    title: "Brinmoor"
    width: 1100
    height: 680
    minimumWidth: 1024
    minimumHeight: 560
    visible: true

    color: Theme.windowColor

    // The menus, tooltips and other pop-ups inside the window take these colours, so they
    // follow the program's appearance rather than the toolkit's light default.
    palette.window: Theme.popupColor
    palette.windowText: Theme.textPrimary
    palette.base: Theme.popupColor
    palette.text: Theme.textPrimary
    palette.alternateBase: Theme.windowColor
    palette.button: Theme.windowColor
    palette.buttonText: Theme.textPrimary
    palette.toolTipBase: Theme.popupColor
    palette.toolTipText: Theme.textPrimary
    palette.placeholderText: Theme.textTertiary
    palette.brightText: Theme.labelColor
    palette.dark: Theme.controlBorder
    palette.mid: Theme.separatorColor
    palette.midlight: Theme.withOpacity(Theme.brandAccent, 0.42)
    palette.light: Theme.withOpacity(Theme.brandAccent, 0.28)
    palette.shadow: "black"
    palette.highlight: Theme.brandAccent
    palette.highlightedText: Theme.textPrimary

    // Menu texts looked up in the current language; reading Texts.language ties each
    // binding that calls these to a change of language.
    function tr(key) {
        return Texts.language.length >= 0 ? Texts.t(key) : ""
    }
    function moduleTitle(raw) {
        return Texts.language.length >= 0 ? ModuleCatalog.title(raw) : ""
    }

    menuBar: MenuBar {
        // The bar takes the program's appearance, not the toolkit's light default.
        background: Rectangle {
            implicitHeight: 28
            color: Theme.windowColor
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: Theme.separatorColor
            }
        }
        delegate: MenuBarItem {
            id: barItem
            contentItem: Text {
                text: barItem.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.textPrimary
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: barItem.highlighted ? Theme.withOpacity(Theme.textPrimary, 0.10) : "transparent"
                radius: 4
            }
        }
        Menu {
            id: goMenu
            objectName: "goMenu"
            title: window.tr("menu.go")
            // As wide as its widest entry, so no title runs into its shortcut.
            width: {
                let widest = 200
                for (let i = 0; i < count; ++i) {
                    const entry = itemAt(i)
                    if (entry)
                        widest = Math.max(widest, entry.implicitWidth)
                }
                return widest + leftPadding + rightPadding
            }
            CommandMenuItem {
                text: window.tr("palette.command")
                shortcutText: "Ctrl+K"
                onTriggered: AppShell.showCommandPalette()
            }
            MenuSeparator {}
            MenuSeparator {}
            CommandMenuItem {
                text: window.tr("palette.settings")
                shortcutText: "Ctrl+,"
                onTriggered: AppShell.openSettings()
            }
        }
    }

    // The Go menu's modules go between the two separators.
    Instantiator {
        model: AppShell.goModules
        delegate: CommandMenuItem {
            required property string modelData
            required property int index
            text: window.moduleTitle(modelData)
            shortcutText: "Ctrl+" + (index + 1)
            onTriggered: AppShell.goTo(index + 1)
        }
        onObjectAdded: (index, object) => goMenu.insertItem(index + 2, object)
        onObjectRemoved: (index, object) => goMenu.removeItem(object)
    }

    // A window opened again after it was closed is a new window: its content, with the
    // module view models it owns, is built afresh from the initial values.
    // (Hidden, not minimised: a minimised window keeps its content.)
    onVisibilityChanged: content.follow()
    Component.onCompleted: content.follow()

    // The content while the window shows. The first may have been built before the
    // window existed (the start builds it while it waits for the choice of scene graph):
    // it is taken as it is; later ones are built here.
    FocusScope {
        id: content
        objectName: "content"
        anchors.fill: parent
        property Item item: null
        readonly property Component view: Qt.createComponent(AppShell.viewUrl("ContentView"))

        function follow() {
            const shown = window.visibility !== Window.Hidden
            if (shown && item === null) {
                let built = AppShell.takeStartContent(content)
                if (built === null)
                    built = view.createObject(content)
                built.anchors.fill = content
                item = built
                // A request raised before the view existed (say "Open Brinmoor" in the
                // pop-up at start) is acted on now rather than lost.
                AppRouter.replayPending()
            } else if (!shown && item !== null) {
                item.destroy()
                item = null
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+K"
        context: Qt.WindowShortcut
        onActivated: AppShell.showCommandPalette()
    }
    Shortcut {
        sequence: StandardKey.Quit
        context: Qt.ApplicationShortcut
        onActivated: AppShell.quit()
    }
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.WindowShortcut
        onActivated: AppShell.openSettings()
    }
    Instantiator {
        model: 9
        delegate: Shortcut {
            required property int index
            sequence: "Ctrl+" + (index + 1)
            context: Qt.WindowShortcut
            onActivated: AppShell.goTo(index + 1)
        }
    }
}
