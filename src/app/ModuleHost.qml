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

    // One screen per module; each later module family plugs its screen in here.
    Component { id: homeScreen; HomeView { onOpen: (raw) => root.model.selection = raw } }
    Component { id: placeholderScreen; ModulePlaceholder { module: root.selection } }
    Component { id: smartScanScreen; SmartScanView { vm: root.model.viewModel("Smart Scan") } }
    Component { id: darudOrodScreen; DarudOrodView { vm: root.model.viewModel("Darud Orod") } }
    Component { id: folderCleanerScreen; FolderCleanerView { vm: root.model.viewModel("Clean Folders") } }
    Component { id: shredderScreen; ShredderView { vm: root.model.viewModel("Shredder") } }
    Component { id: assistantScreen; AssistantView { vm: root.model.viewModel("Zelvie") } }
    Component { id: applicationsScreen; ApplicationsView { vm: root.model.viewModel("Applications") } }
    Component { id: mailPhotoScreen; MailPhotoView { vm: root.model.viewModel("Mail & Photos") } }
    Component { id: optimizationScreen; OptimizationView { vm: root.model.viewModel("Optimization") } }
    Component { id: aiDataScreen; AIDataView { vm: root.model.viewModel("AI Data") } }
    Component { id: aiScannerScreen; AIScannerView { vm: root.model.viewModel("AI Scanner") } }
    Component { id: extensionsScreen; ExtensionsView { vm: root.model.viewModel("Extensions") } }
    Component { id: duplicatesScreen; DuplicateFinderView { vm: root.model.viewModel("Duplicates") } }
    Component { id: largeFilesScreen; LargeFilesView { vm: root.model.viewModel("Large & Old Files") } }
    Component { id: protectionScreen; ProtectionView { vm: root.model.viewModel("Protection") } }

    function screenFor(selection) {
        if (selection === "Home")
            return homeScreen
        if (selection === "Smart Scan" && root.model.viewModel("Smart Scan"))
            return smartScanScreen
        if (selection === "Darud Orod" && root.model.viewModel("Darud Orod"))
            return darudOrodScreen
        if (selection === "Clean Folders" && root.model.viewModel("Clean Folders"))
            return folderCleanerScreen
        if (selection === "Shredder" && root.model.viewModel("Shredder"))
            return shredderScreen
        if (selection === "Zelvie" && root.model.viewModel("Zelvie"))
            return assistantScreen
        if (selection === "Applications" && root.model.viewModel("Applications"))
            return applicationsScreen
        if (selection === "Mail & Photos" && root.model.viewModel("Mail & Photos"))
            return mailPhotoScreen
        if (selection === "Optimization" && root.model.viewModel("Optimization"))
            return optimizationScreen
        if (selection === "AI Data" && root.model.viewModel("AI Data"))
            return aiDataScreen
        if (selection === "AI Scanner" && root.model.viewModel("AI Scanner"))
            return aiScannerScreen
        if (selection === "Extensions" && root.model.viewModel("Extensions"))
            return extensionsScreen
        if (selection === "Duplicates" && root.model.viewModel("Duplicates"))
            return duplicatesScreen
        if (selection === "Large & Old Files" && root.model.viewModel("Large & Old Files"))
            return largeFilesScreen
        if (selection === "Protection" && root.model.viewModel("Protection"))
            return protectionScreen
        return placeholderScreen
    }

    Loader {
        id: screen
        anchors.fill: parent
        ModuleTint.color: root.tint
        sourceComponent: root.screenFor(root.selection)
        onSourceComponentChanged: fadeIn.restart()
        NumberAnimation on opacity {
            id: fadeIn
            from: 0; to: 1; duration: 350; easing.type: Easing.InOutQuad
        }
    }
}
