import QtQuick
import QtQuick.Controls
import Brinmoor

// The Mail & Photos screen: header, the assistant bar, the state's content (idle, the
// first scan, the found folders, nothing found) and the scan button. Everything shown
// comes from the view model; the screen keeps only whether the access alert is open.
Item {
    id: root
    required property MailPhotoViewModel vm

    property bool showAccessPrompt: false

    readonly property bool scanning: vm ? vm.isScanning : false
    readonly property bool scanned: vm ? vm.hasScanned : false
    readonly property int count: vm ? vm.itemCount : 0
    readonly property string stateName: !scanned ? (scanning ? "firstScan" : "idle")
                                                 : (count > 0 ? "results" : "nothingFound")

    function startScan() {
        if (!root.vm.startScan())
            root.showAccessPrompt = true
    }

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Mail & Photos")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("mail.subtitle")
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
        hasContext: root.count > 0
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
            icon: "photo.stack"
            tint: ModuleCatalog.tint("Mail & Photos", Theme.dark)
            title: Texts.t("mail.idle.title")
            message: Texts.t("mail.idle.body")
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
                spacing: 20

                BrinmoorCard {
                    id: card
                    objectName: "listCard"
                    visible: root.stateName === "results"
                    width: content.width - 48
                    height: rows.implicitHeight
                    Column {
                        id: rows
                        width: card.width
                        Repeater {
                            objectName: "rows"
                            model: root.vm ? root.vm.items : null
                            delegate: MailPhotoRow {
                                width: rows.width
                                onRevealRequested: (itemId) => root.vm.reveal(itemId)
                                onTrashRequested: (itemId) => root.vm.remove(itemId)
                            }
                        }
                    }
                }
                Text {
                    objectName: "note"
                    visible: root.stateName === "results"
                    width: content.width - 48
                    text: Texts.t("mail.note")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textTertiary
                }

                Item {
                    objectName: "nothingFound"
                    visible: root.stateName === "nothingFound"
                    width: content.width - 48
                    height: empty.implicitHeight
                    Column {
                        id: empty
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(460, parent.width)
                        padding: 20
                        spacing: 8
                        Text {
                            width: empty.width - 40
                            text: Texts.t("mail.empty.title")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: Theme.fontHeadline
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        Text {
                            width: empty.width - 40
                            text: Texts.t("mail.empty.body")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.scanning
            label: "Scanning Mail & Photos…"
            activity: ScanActivity
        }
    }

    ScanActionButton {
        id: actionButton
        objectName: "actionButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: root.scanning ? "working" : root.scanned ? "done" : "idle"
        title: root.scanning ? Texts.t("mail.phase.scanning")
             : root.scanned ? Texts.t("dup.phase.scanAgain")
             : Texts.t("mail.phase.scan")
        caption: !root.scanned || root.scanning ? ""
               : root.count > 0 ? Texts.t("mail.phase.found", [root.count]) : Texts.t("mail.phase.none")
        onActivated: root.startScan()
    }

    ModalAlert {
        objectName: "accessAlert"
        anchors.fill: parent
        visible: root.showAccessPrompt
        title: Texts.t("mail.fda.title")
        message: Texts.t("mail.fda.body")
        // Without a settings pane that grants the access there is nothing to open.
        buttons: root.vm.offersAccessSettings
            ? [
                { "text": Texts.t("mail.action.openSettings"), "role": "default", "action": "open" },
                { "text": Texts.t("mail.action.notNow"), "role": "cancel", "action": "cancel" }
            ]
            : [ { "text": Texts.t("mail.action.ok"), "role": "default", "action": "cancel" } ]
        onChosen: (action) => {
            root.showAccessPrompt = false
            if (action === "open")
                root.vm.openAccessSettings()
        }
    }

    // What the last move did, with Undo.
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
}
