import QtQuick
import QtQuick.Controls
import Brinmoor

// The Extensions screen: header, the assistant bar, the state's content (idle, the first
// scan, the add-ons found, nothing found) and the scan button. Everything shown comes
// from the view model.
Item {
    id: root
    required property ExtensionsViewModel vm

    readonly property bool scanning: vm ? vm.isScanning : false
    readonly property bool scanned: vm ? vm.hasScanned : false
    readonly property int count: vm ? vm.itemCount : 0
    readonly property string stateName: !scanned ? (scanning ? "firstScan" : "idle")
                                                 : (count > 0 ? "results" : "nothingFound")

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Extensions")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("ext.subtitle")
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
            icon: "puzzlepiece.extension"
            tint: ModuleCatalog.tint("Extensions", Theme.dark)
            title: Texts.t("ext.idle.title")
            message: Texts.t("ext.idle.body")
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

                Text {
                    objectName: "notice"
                    visible: text !== ""
                    width: content.width - 48
                    text: root.vm ? root.vm.notice : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontCallout
                    color: Theme.systemOrange
                }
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
                            delegate: ExtensionRow {
                                width: rows.width
                                onRevealRequested: (itemId) => root.vm.reveal(itemId)
                                onTrashRequested: (itemId) => root.vm.remove(itemId)
                            }
                        }
                    }
                }
                ModuleIdleState {
                    objectName: "nothingFound"
                    visible: root.stateName === "nothingFound"
                    width: content.width - 48
                    height: Math.max(260, scroller.height - 48)
                    icon: "checkmark.seal.fill"
                    tint: Theme.systemGreen
                    title: Texts.t("ext.empty.title")
                    message: Texts.t("ext.empty.body")
                }
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.scanning
            label: "Scanning extensions…"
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
        title: root.scanning ? Texts.t("ext.phase.scanning")
             : root.scanned ? Texts.t("dup.phase.scanAgain")
             : Texts.t("ext.phase.scan")
        caption: !root.scanned || root.scanning ? ""
               : root.count > 0 ? Texts.t("ext.phase.found", [root.count]) : Texts.t("ext.phase.none")
        onActivated: root.vm.startScan()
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
