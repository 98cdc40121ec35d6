import QtQuick
import Brinmoor

// The Protection screen: header, the assistant bar, the idle state or the cards
// (malware, quarantine, permissions, browser and app data) under the scanning overlay,
// the scan button, and the confirmation before a finding goes to the Trash. Everything
// shown comes from the view model.
Item {
    id: root
    required property PrivacyViewModel vm
    // The screen's own state beside the view model: the open permission page, the
    // assistant's review and the revokes.
    readonly property ProtectionViewState screenState: viewState

    readonly property bool scanning: vm ? vm.isScanning : false
    readonly property bool scanned: vm ? vm.hasScanned : false
    readonly property string stateName: scanning ? (scanned ? "rescan" : "firstScan")
                                                 : (scanned ? "results" : "idle")

    // Each time the screen is shown the quarantine is read again.
    Component.onCompleted: if (vm) vm.reloadQuarantine()

    function startScan() {
        root.vm.startScan()
    }

    ProtectionViewState {
        id: viewState
        vm: root.vm
    }

    PermissionDetailPage {
        objectName: "detailPage"
        anchors.fill: parent
        visible: viewState.detailShown
        screenState: viewState
    }

    Item {
        id: mainContent
        objectName: "mainContent"
        anchors.fill: parent
        visible: !viewState.detailShown

        Column {
            id: header
            width: parent.width
            padding: 24
            spacing: 3
            Text {
                text: Texts.t("module.Protection")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 32
                font.bold: true
                color: Theme.textPrimary
            }
            Text {
                width: header.width - 48
                text: Texts.t("privacy.subtitle")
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
            hasContext: root.vm.permissionCount > 0 || root.vm.itemCount > 0
        }

        Item {
            id: area
            anchors.top: inlineBar.bottom
            anchors.bottom: removalResult.top
            anchors.bottomMargin: 12
            width: parent.width
            clip: true

            ModuleIdleState {
                objectName: "idleState"
                anchors.fill: parent
                visible: root.stateName === "idle"
                icon: "lock.shield"
                tint: Theme.systemBlue
                title: Texts.t("privacy.idle.title")
                message: Texts.t("privacy.idle.body")
            }

            Flickable {
                id: scroller
                objectName: "scroller"
                anchors.fill: parent
                visible: root.stateName !== "idle"
                contentWidth: width
                contentHeight: content.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: content
                    width: scroller.width
                    padding: 24
                    spacing: 16
                    readonly property real inner: width - 48

                    ProtectionMalwareCard {
                        objectName: "malwareCard"
                        width: content.inner
                        vm: root.vm
                        onRemoveRequested: (findingId) => root.vm.setPendingMalware(findingId)
                    }
                    ProtectionQuarantineCard {
                        objectName: "quarantineCard"
                        visible: root.vm.quarantinedCount > 0
                        width: content.inner
                        vm: root.vm
                    }
                    ProtectionPermissionsCard {
                        objectName: "permissionsCard"
                        width: content.inner
                        screenState: viewState
                    }
                    ProtectionBrowserSection {
                        objectName: "browserSection"
                        width: content.inner
                        vm: root.vm
                    }
                }
            }

            ScanProgressView {
                objectName: "progress"
                anchors.fill: parent
                visible: root.scanning
                label: "Scanning for malware & privacy data…"
                activity: ScanActivity
            }
        }

        // What the last removal did, with Undo while it lies in the Trash; beside the
        // button, where it shows whichever card the removal came from.
        RemovalResultBar {
            id: removalResult
            objectName: "removalResult"
            anchors.bottom: actionButton.top
            anchors.bottomMargin: visible ? 10 : 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            result: root.vm ? root.vm.lastRemoval : ({})
        }

        ScanActionButton {
            id: actionButton
            objectName: "actionButton"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            phase: root.scanning ? "working" : root.scanned ? "done" : "idle"
            title: root.scanning ? Texts.t("privacy.phase.scanning")
                 : root.scanned ? Texts.t("dup.phase.scanAgain")
                 : Texts.t("privacy.phase.scan")
            caption: root.scanned && !root.scanning ? root.vm.phaseCaption : ""
            onActivated: root.startScan()
        }
    }

    ModalAlert {
        objectName: "removeAlert"
        anchors.fill: parent
        visible: root.vm.hasPendingMalware
        title: Texts.t("privacy.confirm.trashTitle")
        message: Texts.t("privacy.confirm.trashBody")
        buttons: [
            { "text": Texts.t("action.moveToTrash"), "role": "destructive", "action": "trash" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            if (action === "trash")
                root.vm.confirmPendingMalware()
            else
                root.vm.setPendingMalware("")
        }
    }

    ModalAlert {
        objectName: "revokeAllAlert"
        anchors.fill: parent
        visible: viewState.confirmRevokeAll
        title: viewState.confirmRevokeTitle
        message: Texts.t("privacy.confirm.revokeBody")
        buttons: [
            { "text": Texts.t("privacy.action.revokeAll"), "role": "destructive", "action": "revokeAll" },
            { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
        ]
        onChosen: (action) => {
            if (action === "revokeAll")
                viewState.revokeSuggested()
            else
                viewState.confirmRevokeAll = false
        }
    }
}
