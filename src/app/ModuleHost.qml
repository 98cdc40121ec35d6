import QtQuick
import Brinmoor

// The right-hand pane: its layered background and the screen of the selected module,
// given the view model the window keeps for it and the module's tint. A change of
// module fades over 0.35 s.
Item {
    id: root
    required property MainWindowModel model
    readonly property string selection: model.selection
    readonly property bool dark: Theme.dark
    readonly property color tint: ModuleCatalog.tint(selection, dark)

    // The background, back to front; it takes no input.
    Item {
        anchors.fill: parent
        enabled: false
        Rectangle {
            anchors.fill: parent
            color: Theme.cardMaterial
            opacity: WindowStyle.paneMaterialOpacity(AppSettings.glass)
        }
        Rectangle {
            anchors.fill: parent
            color: "white"
            opacity: WindowStyle.paneVeilOpacity(AppSettings.glass, root.dark)
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: root.dark ? Qt.rgba(1, 1, 1, 0.02) : Qt.rgba(1, 1, 1, 0.08) }
                GradientStop { position: 1; color: root.dark ? Qt.rgba(0, 0, 0, 0.05) : Qt.rgba(1, 1, 1, 0.01) }
            }
        }
        // The module's tint glowing from the top right corner. A painted image, not a
        // shape: the software renderer repaints a shape whole whenever anything over it
        // changes, and this one lies under the whole pane.
        RadialGlow {
            id: glow
            objectName: "paneGlow"
            anchors.fill: parent
            property color tint: root.tint
            Behavior on tint { ColorAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            color: Theme.withOpacity(glow.tint, 0.10)
            center: Qt.point(glow.width, 0)
            radius: 700
            focalRadius: 20
        }
        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: WindowStyle.paneBlackOpacity(AppSettings.windowTint, root.dark)
        }
    }

    // One screen per module; each later module family plugs its screen in here. Home,
    // the first screen, is built here; a module's screen is read from its own file the
    // first time it is shown, with the view model the window keeps for its module, so
    // that the start reads no screen it does not show.
    Component { id: homeScreen; HomeView { onOpen: (raw) => root.model.selection = raw } }
    readonly property var screenFiles: ({
        "Smart Scan": "SmartScanView",
        "Darud Orod": "DarudOrodView",
        "Clean Folders": "FolderCleanerView",
        "Shredder": "ShredderView",
        "Zelvie": "AssistantView",
        "Applications": "ApplicationsView",
        "Mail & Photos": "MailPhotoView",
        "Optimization": "OptimizationView",
        "AI Data": "AIDataView",
        "AI Scanner": "AIScannerView",
        "Extensions": "ExtensionsView",
        "Duplicates": "DuplicateFinderView",
        "Large & Old Files": "LargeFilesView",
        "Protection": "ProtectionView"
    })

    // The file of the selection's screen: "HomeView", a module's screen when the module
    // has a view model, else the placeholder.
    function screenFor(selection) {
        if (selection === "Home")
            return "HomeView"
        const file = root.screenFiles[selection]
        if (file && root.model.viewModel(selection))
            return file
        return "ModulePlaceholder"
    }

    Loader {
        id: screen
        objectName: "moduleScreen"
        anchors.fill: parent
        ModuleTint.color: root.tint
        // The screen loaded, and for the placeholder the module it stands for.
        property string file: ""
        property string module: ""
        NumberAnimation on opacity {
            id: fadeIn
            from: 0; to: 1; duration: 350; easing.type: Easing.InOutQuad
        }
        function show(selection) {
            const file = root.screenFor(selection)
            if (file === screen.file && (file !== "ModulePlaceholder" || selection === screen.module))
                return
            screen.file = file
            screen.module = selection
            // Cleared first, so that a file shown again (a placeholder for another
            // module) is read anew rather than taken for the one already set.
            screen.source = ""
            if (file === "HomeView")
                screen.sourceComponent = homeScreen
            else if (file === "ModulePlaceholder")
                screen.setSource(AppShell.viewUrl(file), { module: selection })
            else
                screen.setSource(AppShell.viewUrl(file), { vm: root.model.viewModel(selection) })
            fadeIn.restart()
        }
    }
    onSelectionChanged: screen.show(root.selection)
    Component.onCompleted: screen.show(root.selection)
}
