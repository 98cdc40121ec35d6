import QtQuick
import QtQuick.Controls
import Brinmoor

// The main window's content: the panel, the row of sidebar and module pane, the
// sidebar's tooltip layer and the command palette over everything. The window's state
// lives in `model`, which outlives a change of language: the visible content is then
// rebuilt so that every text is looked up anew.
Item {
    id: root

    property MainWindowModel model: MainWindowModel {}
    // Sheets open once the content sits in its window (a turn after it is built).
    property bool sheetsReady: false

    focus: true
    Keys.onEscapePressed: root.model.closePalette()

    // The panel under everything: the materials fallback, opaque enough to read on any desktop.
    Rectangle {
        anchors.fill: parent
        color: Theme.windowColor
    }

    Loader {
        id: content
        anchors.fill: parent
        // Rebuilt from scratch when the language changes.
        property string language: Texts.language
        onLanguageChanged: { active = false; active = true }
        sourceComponent: Item {
            Sidebar {
                id: sidebar
                model: root.model
                width: root.model.sidebarExpanded ? 208 : 80
                height: parent.height
                Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
            }
            ModuleHost {
                model: root.model
                x: sidebar.width
                width: parent.width - sidebar.width
                height: parent.height
            }
            // The assistant's answer about the page, over the top of the module pane. It is
            // built the first time it is asked for and kept for the window's life.
            Loader {
                id: zelvieLoader
                objectName: "zelviePanelLoader"
                readonly property bool shown: root.model.zelviePanelShown
                // Built by a request (rather than found shown when the content was built):
                // it then slides in as a panel already there would.
                property bool arriving: false
                active: false
                onShownChanged: if (shown && !active) { arriving = true; active = true }
                Component.onCompleted: if (shown) active = true
                sourceComponent: ZelvieResultPanel {
                    id: zelviePanel
                    objectName: "zelviePanel"
                    readonly property bool shown: zelvieLoader.shown
                    readonly property ZelvieWiring wiring: root.model.zelvie
                    readonly property real areaWidth: zelvieLoader.parent.width - sidebar.width - 48
                    width: Math.min(680, areaWidth)
                    x: sidebar.width + 24 + (areaWidth - width) / 2
                    // 0 hidden above the top edge, 1 in place; slides and fades together.
                    property real progress: 0
                    Component.onCompleted: {
                        if (zelvieLoader.arriving) {
                            slide.to = 1
                            slide.restart()
                        } else {
                            progress = shown ? 1 : 0
                        }
                    }
                    y: -height + progress * (150 + height)
                    opacity: progress
                    visible: progress > 0
                    NumberAnimation {
                        id: slide
                        target: zelviePanel
                        property: "progress"
                        duration: 180
                        easing.type: Easing.OutQuad
                    }

                    text: wiring.answerText
                    hasText: wiring.hasAnswer
                    isLoading: wiring.isLoading
                    status: wiring.statusText
                    hasContext: ZelvieContext.hasContext
                    prompt: ZelvieContext.prompt
                    initialQuestion: wiring.initialQuestion
                    hasInitialQuestion: wiring.hasInitialQuestion
                    onAskRequested: (question) => wiring.ask(question)
                    onCloseRequested: wiring.close()
                    // Each showing starts with an empty field and the page's last question.
                    onShownChanged: {
                        if (shown) { question = ""; hasAsked = false; fillAsked() }
                        slide.to = shown ? 1 : 0
                        slide.restart()
                    }
                }
            }
            SidebarTooltip {
                anchors.fill: parent
                model: root.model
                sidebar: sidebar
            }
        }
    }

    // A faint grain over the soft gradients of the sidebar and the pane, so that they
    // show no rings at 8 bits per channel.
    DitherNoise {
        objectName: "grain"
        anchors.fill: parent
        enabled: false
    }

    // The content frame's inner border.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }

    // The palette is read from its file each time it opens: the start reads none.
    Loader {
        id: palette
        objectName: "paletteLoader"
        anchors.fill: parent
        readonly property bool shown: root.model.paletteShown
        function follow() {
            if (shown)
                setSource(AppShell.viewUrl("CommandPaletteOverlay"), { model: root.model })
            else
                source = ""
        }
        onShownChanged: follow()
        Component.onCompleted: if (shown) follow()
    }
    // The question before the Trash is emptied: built the first time it is asked, in the
    // same turn, so that it shows at once; kept afterwards.
    Loader {
        id: emptyTrashLoader
        objectName: "emptyTrashConfirmLoader"
        anchors.fill: parent
        readonly property EmptyTrashConfirmation confirmation: root.model.emptyTrashConfirmation
        readonly property bool asked: confirmation !== null && confirmation.shown
        active: false
        onAskedChanged: if (asked) active = true
        Component.onCompleted: if (asked) active = true
        focus: asked
        sourceComponent: EmptyTrashAlert {
            objectName: "emptyTrashConfirm"
            confirmation: emptyTrashLoader.confirmation
        }
    }

    // The two sheets of the window: the progress sheet and the first-run onboarding. Each
    // is built the first time it opens and kept afterwards.
    Loader {
        id: successLoader
        objectName: "successSheetLoader"
        anchors.fill: parent // the sheet's size is clamped to its parent's
        readonly property bool wanted: root.model.showSuccess && AppShell.viewUrl("SuccessView").toString() !== ""
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true
        sourceComponent: WindowSheet {
            objectName: "successSheet"
            viewName: "SuccessView"
            clear: true // the sheet draws its own material
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            visible: root.model.showSuccess && available
            onClosed: root.model.showSuccess = false
        }
    }
    Loader {
        id: onboardingLoader
        objectName: "onboardingSheetLoader"
        anchors.fill: parent
        readonly property bool wanted: root.model.showOnboarding && root.sheetsReady
                                       && AppShell.viewUrl("OnboardingView").toString() !== ""
        active: false
        onWantedChanged: if (wanted) active = true
        sourceComponent: WindowSheet {
            objectName: "onboardingSheet"
            viewName: "OnboardingView"
            clear: true
            closePolicy: Popup.NoAutoClose // it closes only when the onboarding finishes
            visible: root.model.showOnboarding && available && root.sheetsReady
            onClosed: root.model.showOnboarding = false
        }
    }

    Connections {
        target: root.model
        function onSettingsRequested() { AppShell.openSettings() }
    }

    Component.onCompleted: {
        root.model.appeared()
        // (A content dropped before that turn has no sheets to ready.)
        Qt.callLater(() => { if (root) root.sheetsReady = true })
    }
}
