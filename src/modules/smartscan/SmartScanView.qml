import QtQuick
import QtQuick.Controls
import Brinmoor

// The Smart Scan screen: header with the status line, the state's content in a
// scrolling area (introduction, progress, findings by category) and the large action
// button. Everything shown comes from the view model; the screen keeps only whether
// the removal choice and the assistant notice are open.
Item {
    id: root
    required property SmartScanViewModel vm

    property bool showConfirmShred: false
    property bool showAIAlert: false

    readonly property string state_: vm ? vm.state : "idle"
    readonly property bool hasItems: vm && vm.itemCount > 0
    readonly property bool showsResults: (state_ === "ready" || state_ === "done") && hasItems
    readonly property bool showsClean: (state_ === "ready" || state_ === "done") && !hasItems
    readonly property bool showsProgress: state_ === "cleaning" || (state_ === "scanning" && !vm.demoMode)

    readonly property string doneText: {
        if (!vm) return ""
        const size = Texts.bytes(vm.removedBytes)
        if (vm.lastCleanMode === "permanent") return Texts.t("smart.subtitle.donePermanent", [size])
        if (vm.lastCleanMode === "shred") return Texts.t("smart.subtitle.doneShred", [size])
        if (vm.purgedCount > 0)
            return Texts.t("smart.subtitle.doneTrashPurged", [Texts.bytes(vm.removedBytes - vm.purgedBytes),
                                                               Texts.bytes(vm.purgedBytes)])
        return Texts.t("smart.subtitle.doneTrash", [size])
    }
    // The choice names what moving to the Trash keeps and what it deletes for good:
    // what lies in the Trash already cannot be moved there again.
    readonly property string confirmBody: {
        if (!vm) return ""
        const recoverable = vm.selectedSize - vm.selectedTrashSize
        if (vm.selectedTrashCount === 0)
            return Texts.t("smart.confirm.body", [Texts.bytes(vm.selectedSize)])
        if (recoverable <= 0 && vm.selectedTrashCount === vm.selectedCount)
            return Texts.t("smart.confirm.bodyOnlyTrash", [Texts.bytes(vm.selectedTrashSize)])
        return Texts.t("smart.confirm.bodyWithTrash", [Texts.bytes(recoverable), vm.selectedTrashCount,
                                                        Texts.bytes(vm.selectedTrashSize)])
    }
    readonly property string subtitle: {
        switch (state_) {
        case "scanning": return Texts.t("smart.subtitle.scanning")
        case "ready": return Texts.t("smart.subtitle.ready", [vm.itemCount, Texts.bytes(vm.totalSize)])
        case "cleaning": return Texts.t("smart.subtitle.cleaning")
        case "done": return doneText
        default: return Texts.t("smart.subtitle.idle")
        }
    }

    // Only with something selected: there is nothing to remove otherwise.
    function openConfirmation() {
        if (root.vm && root.vm.selectedCount > 0)
            root.showConfirmShred = true
    }

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Smart Scan")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            objectName: "subtitle"
            width: header.width - 48
            text: root.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
    }

    ZelvieInlineBar {
        id: inlineBar
        objectName: "inlineBar"
        anchors.top: header.bottom
        width: parent.width
        height: implicitHeight
        hasContext: root.hasItems
    }

    Item {
        id: area
        anchors.top: inlineBar.bottom
        anchors.bottom: actionButton.top
        anchors.bottomMargin: 12
        width: parent.width
        clip: true

        Loader {
            anchors.fill: parent
            active: root.state_ === "idle"
            sourceComponent: SmartScanIdleView {
                vm: root.vm
                onExplainRequested: {
                    if (root.vm.aiEnabled)
                        root.vm.explainCategories()
                    else
                        root.showAIAlert = true
                }
            }
        }
        Loader {
            anchors.fill: parent
            active: root.state_ === "scanning" && root.vm.demoMode
            sourceComponent: SmartScanDemoScanning { vm: root.vm }
        }
        Loader {
            anchors.fill: parent
            active: root.showsClean
            sourceComponent: Item {
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "checkmark.seal.fill"
                        size: 38
                        color: Theme.systemGreen
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: Texts.t("smart.clean.title")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontTitle - 6
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: Texts.t("smart.clean.nothing")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontBody
                        color: Theme.textSecondary
                    }
                }
            }
        }
        Loader {
            id: results
            objectName: "results"
            anchors.fill: parent
            active: root.showsResults
            sourceComponent: SmartScanResults { vm: root.vm; onConfirmRequested: root.openConfirmation() }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.showsProgress
            label: root.state_ === "cleaning" ? root.vm.cleanStatus : Texts.t("smart.subtitle.scanning")
            activity: ScanActivity
        }
    }

    ScanActionButton {
        id: actionButton
        objectName: "actionButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: {
            switch (root.state_) {
            case "scanning":
            case "cleaning": return "working"
            case "ready": return "ready"
            case "done": return "done"
            default: return "idle"
            }
        }
        title: {
            switch (root.state_) {
            case "scanning": return Texts.t("smart.subtitle.scanning")
            case "cleaning": return Texts.t(root.vm.lastCleanMode === "shred" ? "smart.action.shredding" : "smart.action.cleaning")
            case "ready": return root.vm.selectedCount > 0 ? Texts.t("smart.action.clean", [Texts.bytes(root.vm.selectedSize)])
                                                           : Texts.t("smart.action.cleanJunk")
            case "done": return Texts.t("smart.action.scanAgain")
            default: return Texts.t("module.Smart Scan")
            }
        }
        // "Clean Junk" with nothing selected has nothing to clean.
        enabled: root.state_ !== "ready" || root.vm.selectedCount > 0
        caption: root.state_ === "ready" ? Texts.t("smart.action.selected", [root.vm.selectedCount, root.vm.itemCount])
               : root.state_ === "done" ? root.doneText : ""
        onActivated: {
            if (root.state_ === "ready")
                root.openConfirmation()
            else if (root.state_ === "idle" || root.state_ === "done")
                root.vm.scan()
        }
    }

    ModalAlert {
        id: confirm
        objectName: "confirm"
        anchors.fill: parent
        visible: root.showConfirmShred
        title: Texts.t("smart.confirm.title", [root.vm ? root.vm.selectedCount : 0])
        message: root.confirmBody
        buttons: [
            { "text": Texts.t("smart.confirm.actionTrash"), "role": "default", "action": "trash" },
            { "text": Texts.t("smart.confirm.actionDelete"), "role": "destructive", "action": "delete" },
            { "text": Texts.t("smart.confirm.actionShred"), "role": "destructive", "action": "shred" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            root.showConfirmShred = false
            if (action === "trash") root.vm.clean(false)
            else if (action === "delete") root.vm.clean(true)
            else if (action === "shred") root.vm.shred()
        }
    }
    EmptyTrashAlert {
        objectName: "emptyTrashConfirm"
        anchors.fill: parent
        confirmation: root.vm ? root.vm.emptyTrashConfirmation : null
    }
    ModalAlert {
        objectName: "aiOff"
        anchors.fill: parent
        visible: root.showAIAlert
        title: Texts.t("smart.aiOffTitle")
        message: Texts.t("smart.aiOffBody")
        buttons: [
            { "text": Texts.t("common.Settings"), "role": "default", "action": "settings" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            root.showAIAlert = false
            if (action === "settings") root.vm.openAssistantSettings()
        }
    }
}
