import QtQuick
import QtQuick.Controls
import Brinmoor

// The Applications screen: header, assistant bar, tab bar, the state's content, the
// action button and the three confirmations. Everything shown comes from the view model;
// the screen keeps only which confirmation is open and what it showed, so that a scan
// finishing behind an open confirmation never widens what the confirmation removes.
Item {
    id: root
    required property UninstallerViewModel vm

    readonly property string state_: vm ? vm.state : "idle"
    readonly property string mode: vm ? vm.mode : "apps"
    readonly property bool ready: state_ === "ready"

    property bool showConfirm: false
    property bool showLeftoverDelete: false
    property bool showInstallerDelete: false
    property bool showShred: false
    // What each open confirmation counted when it opened.
    property var confirmIDs: []
    // What the uninstall confirmation says it does, as the view model planned it.
    property var confirmPlan: ({ "lines": [], "count": 0, "buttonArgs": [] })

    // The question that the open confirmation shows, as the view model built it from its plan.
    readonly property var question: vm ? vm.removalQuestion : ({})
    // What the last removal did, with Undo where there is one.
    readonly property var result: vm ? vm.removalResult : ({})
    // The result's line in the language in use: rendered from its words where it keeps
    // them, so it follows a change of language made after the removal.
    readonly property string resultMessage: !result || !result.message ? ""
        : result.words !== undefined && Texts.language !== "" ? Texts.render(result.words) : result.message

    function openUninstallConfirm() {
        root.openUninstallConfirmFor(vm.selectedAppIDs)
    }
    function openUninstallConfirmFor(ids) {
        const plan = vm.uninstallPlan(ids)
        if (plan.count === 0)
            return
        root.confirmPlan = plan
        root.confirmIDs = plan.ids
        vm.askRemoval("apps", plan.ids, false)
        root.showConfirm = true
    }
    function planText(plan) {
        return plan.lines.map(line => Texts.t(line.key, line.args)).join("\n\n")
    }
    // The leftover part of the uninstall question: what the ticked ones free, or that
    // they are still looked for, or that there are none.
    function leftoverHeading(q) {
        if (q.kind !== "apps")
            return ""
        if (q.loading)
            return Texts.t("apps.confirm.leftoversLoading")
        if (!q.leftovers || q.leftovers.length === 0)
            return Texts.t("apps.confirm.noLeftovers")
        return Texts.t("apps.confirm.leftoverFolders", [Texts.bytes(q.leftoverBytes)])
    }
    // A confirmation's own text, followed by what the plan says once it is made.
    function withPlan(body, kind) {
        const q = root.question
        if (q.kind !== kind)
            return body
        return body + "\n\n" + (q.loading ? Texts.t("apps.confirm.planLoading") : q.body)
    }
    function openLeftoverDelete() {
        root.confirmIDs = vm.filteredOrphans.map(item => item.id)
        vm.askRemoval("leftovers", root.confirmIDs, false)
        root.showLeftoverDelete = true
    }
    function openInstallerDelete() {
        root.confirmIDs = vm.installers.map(item => item.id)
        vm.askRemoval("installers", root.confirmIDs, false)
        root.showInstallerDelete = true
    }
    // Shredding one leftover cannot be undone: it is asked first, naming it.
    function openLeftoverShred(id) {
        root.confirmIDs = [id]
        vm.askRemoval("leftovers", [id], true)
        root.showShred = true
    }

    // The programs of a drop: bundles (names ending exactly in ".app"), desktop entries
    // and AppImages. False when there is none. The view model finds their rows and the
    // uninstall is asked as for the Uninstall button.
    function handleDrop(urls) {
        const kept = []
        for (let i = 0; i < urls.length; ++i) {
            const text = String(urls[i])
            const trimmed = text.endsWith("/") ? text.slice(0, -1) : text
            if (trimmed.startsWith("file:") && (trimmed.endsWith(".app") || trimmed.endsWith(".desktop")
                                                || trimmed.toLowerCase().endsWith(".appimage")))
                kept.push(urls[i])
        }
        if (kept.length === 0)
            return false
        vm.uninstallDropped(kept)
        return true
    }

    Connections {
        target: root.vm
        function onDropMatched(ids) { root.openUninstallConfirmFor(ids) }
    }

    function subtitleKey(m) { return "apps.subtitle." + m }

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (drop.hasUrls && root.handleDrop(drop.urls))
                drop.accept(Qt.CopyAction)
            else
                drop.accepted = false
        }
    }

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Applications")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            objectName: "subtitle"
            width: header.width - 48
            text: Texts.t(root.subtitleKey(root.mode))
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
        hasContext: root.ready
        title: Texts.t("apps.zelvie." + root.mode)
    }

    Item {
        id: tabRow
        anchors.top: inlineBar.bottom
        width: parent.width
        height: root.ready ? tabs.implicitHeight + 8 : 0
        visible: root.ready
        GlassTabBar {
            id: tabs
            objectName: "tabBar"
            x: 24
            items: ["apps", "updates", "installers", "leftovers"]
            selection: root.mode
            title: function (item) { return Texts.t("apps.tab." + item) }
            onActivated: (item) => root.vm.mode = item
        }
    }

    Item {
        id: area
        objectName: "area"
        anchors.top: tabRow.bottom
        anchors.bottom: actionArea.top
        width: parent.width
        clip: true

        Item {
            objectName: "idleBlock"
            anchors.fill: parent
            visible: root.state_ === "idle"
            Column {
                anchors.centerIn: parent
                width: Math.min(440, parent.width - 48)
                spacing: 14
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "app.badge"
                    size: 46
                    color: Theme.systemOrange
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.t("apps.idle.title")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontTitle3
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: Texts.t("apps.idle.body")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.state_ === "loading" || root.state_ === "uninstalling"
            label: Texts.t(root.state_ === "uninstalling" ? "apps.progress.deleting" : "apps.progress.scanning")
            activity: ScanActivity
        }

        Loader {
            objectName: "tabContent"
            anchors.fill: parent
            active: root.ready
            sourceComponent: {
                switch (root.mode) {
                case "updates": return updatesTab
                case "installers": return installersTab
                case "leftovers": return leftoversTab
                default: return appsTab
                }
            }
        }
        Component { id: appsTab; AppsTab { vm: root.vm; onUninstallRequested: root.openUninstallConfirm() } }
        Component { id: updatesTab; UpdatesTab { vm: root.vm } }
        Component { id: installersTab; InstallersTab { vm: root.vm; onDeleteAllRequested: root.openInstallerDelete() } }
        Component {
            id: leftoversTab
            LeftoversTab {
                vm: root.vm
                onDeleteAllRequested: root.openLeftoverDelete()
                onShredRequested: (id) => root.openLeftoverShred(id)
            }
        }
    }

    Item {
        id: actionArea
        anchors.bottom: parent.bottom
        width: parent.width
        height: 78 + 24

        ScanActionButton {
            objectName: "scanButton"
            anchors.centerIn: parent
            visible: root.state_ === "idle"
            phase: "idle"
            title: Texts.t("apps.action.scanApplications")
            onActivated: root.vm.loadApps()
        }
        Column {
            anchors.centerIn: parent
            visible: root.state_ !== "idle"
            spacing: 6
            // The result of the last removal, with Undo where it can be taken back.
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                height: 14
                spacing: 8
                Text {
                    objectName: "removalResult"
                    width: Math.min(implicitWidth, root.width - 48 - (undoLink.visible ? undoLink.width + 8 : 0))
                    text: root.resultMessage !== "" ? Texts.oneLine(root.resultMessage) : " "
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontCaption
                    color: (root.result.failed > 0 || root.result.refused > 0) ? Theme.systemOrange : Theme.textSecondary
                }
                Text {
                    id: undoLink
                    objectName: "undoRemoval"
                    visible: !!root.result.canUndo
                    text: Texts.t("apps.result.undo")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.DemiBold
                    color: Theme.brandAccent
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.vm.undoRemoval()
                    }
                }
            }
            PrimaryActionButton {
                objectName: "actionButton"
                minimumLabelWidth: 290
                text: {
                    switch (root.mode) {
                    case "updates": return Texts.t("apps.action.checkUpdates")
                    case "installers": return Texts.t("apps.action.scanInstallers")
                    case "leftovers": return Texts.t("apps.action.scanLeftovers")
                    default: return Texts.t("action.rescan")
                    }
                }
                symbol: {
                    switch (root.mode) {
                    case "updates": return "arrow.triangle.2.circlepath"
                    case "installers": return "shippingbox"
                    case "leftovers": return "magnifyingglass"
                    default: return "arrow.clockwise"
                    }
                }
                onClicked: {
                    switch (root.mode) {
                    case "updates": root.vm.checkUpdates(); break
                    case "installers": root.vm.scanInstallers(); break
                    case "leftovers":
                        root.vm.isScanningLeftovers = true
                        root.vm.scanOrphans()
                        break
                    default: root.vm.loadApps()
                    }
                }
            }
        }
    }

    AppsQuestionAlert {
        objectName: "confirmUninstall"
        anchors.fill: parent
        visible: root.showConfirm
        title: root.confirmPlan.count > 0 ? Texts.t(root.confirmPlan.titleKey) : ""
        message: root.planText(root.confirmPlan)
        leftovers: root.question.kind === "apps" && root.question.leftovers ? root.question.leftovers : []
        loading: root.question.kind === "apps" && !!root.question.loading
        leftoverHeading: root.leftoverHeading(root.question)
        buttons: [
            { "text": root.confirmPlan.count > 0 ? Texts.t(root.confirmPlan.buttonKey, root.confirmPlan.buttonArgs) : "",
              "role": "destructive", "action": "delete", "enabled": !loading },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onLeftoverToggled: (path, ticked) => root.vm.setQuestionLeftoverTicked(path, ticked)
        onChosen: (action) => {
            root.showConfirm = false
            if (action === "delete")
                root.vm.uninstallApps(root.confirmIDs)
            else
                root.vm.dismissRemovalQuestion()
        }
    }
    ModalAlert {
        objectName: "confirmLeftovers"
        anchors.fill: parent
        visible: root.showLeftoverDelete
        title: Texts.t("apps.confirm.leftoversTitle", [root.confirmIDs.length])
        message: root.withPlan(Texts.t("apps.confirm.leftoversBody"), "leftovers")
        buttons: [
            { "text": Texts.t("action.moveToTrash"), "role": "default", "action": "trash" },
            { "text": Texts.t("apps.action.shredSecurely"), "role": "destructive", "action": "shred",
              "enabled": root.question.kind === "leftovers" && !root.question.loading },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            root.showLeftoverDelete = false
            root.vm.dismissRemovalQuestion()
            if (action === "trash" || action === "shred")
                root.vm.deleteOrphanIDs(root.confirmIDs, action === "shred")
        }
    }
    ModalAlert {
        objectName: "confirmInstallers"
        anchors.fill: parent
        visible: root.showInstallerDelete
        title: Texts.t("apps.confirm.installersTitle")
        message: root.withPlan(Texts.t("apps.confirm.installersBody"), "installers")
        buttons: [
            { "text": Texts.t("apps.confirm.trashInstallers", [root.confirmIDs.length]), "role": "default", "action": "trash" },
            { "text": Texts.t("action.shredCompletely"), "role": "destructive", "action": "shred" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            root.showInstallerDelete = false
            root.vm.dismissRemovalQuestion()
            if (action === "trash" || action === "shred")
                root.vm.deleteInstallerIDs(root.confirmIDs, action === "shred")
        }
    }
    AppsQuestionAlert {
        objectName: "confirmShred"
        anchors.fill: parent
        visible: root.showShred
        title: root.question.kind === "leftovers" && !root.question.loading ? root.question.title : ""
        message: root.question.kind === "leftovers" && !root.question.loading ? root.question.body
                                                                              : Texts.t("apps.confirm.planLoading")
        buttons: [
            { "text": Texts.t("apps.action.shredSecurely"), "role": "destructive", "action": "shred",
              "enabled": root.question.kind === "leftovers" && !root.question.loading },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            root.showShred = false
            root.vm.dismissRemovalQuestion()
            if (action === "shred")
                root.vm.deleteOrphanIDs(root.confirmIDs, true)
        }
    }
}
