import QtQuick
import QtQuick.Controls
import Brinmoor

// The AI Scanner screen: a compact inventory of the AI tools' data (a summary line, one
// row per location) and a card that copies a review prompt with the whole list, for an
// assistant of the user's choice. Everything shown comes from the view model.
Item {
    id: root
    required property AIDataViewModel vm

    readonly property bool scanning: vm ? vm.isScanning : false
    readonly property bool scanned: vm ? vm.hasScanned : false
    readonly property int count: vm ? vm.itemCount : 0
    readonly property string stateName: count > 0 ? "results"
                                      : scanning ? "scanning"
                                      : scanned ? "empty" : "idle"

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("aiscanner.title")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("aiscanner.subtitle.korvi")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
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
        anchors.top: inlineBar.bottom
        anchors.bottom: removalResult.top
        anchors.bottomMargin: 12
        width: parent.width
        clip: true

        ModuleIdleState {
            objectName: "idleState"
            anchors.fill: parent
            visible: root.stateName === "idle"
            icon: "sparkles.rectangle.stack"
            tint: ModuleCatalog.tint("AI Scanner", Theme.dark)
            title: Texts.t("aiscanner.idle.title")
            message: Texts.t("aiscanner.idle.body")
        }
        ModuleIdleState {
            objectName: "emptyState"
            anchors.fill: parent
            visible: root.stateName === "empty"
            icon: "checkmark.circle"
            tint: Theme.systemGreen
            title: Texts.t("aiscanner.empty.title")
            message: Texts.t("aiscanner.empty.body")
        }
        Column {
            objectName: "firstScan"
            anchors.centerIn: parent
            visible: root.stateName === "scanning"
            spacing: 14
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36; height: 36
                running: parent.visible
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.t("aidata.phase.scanning")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
        }

        ListView {
            id: inventory
            objectName: "inventory"
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            visible: root.stateName === "results"
            clip: true
            spacing: 8
            bottomMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            model: root.vm ? root.vm.items : null
            header: Item {
                width: inventory.width
                height: summary.implicitHeight + 4 + 8
                Text {
                    id: summary
                    objectName: "summary"
                    width: parent.width
                    text: root.vm ? Texts.t("aiscanner.summary", [root.count, Texts.bytes(root.vm.totalBytes)]) : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
            }
            delegate: AIScannerRow {
                width: inventory.width
                onRevealRequested: (id) => root.vm.reveal(id)
                onTrashRequested: (id) => trashQuestion.ask(id)
            }
            footer: Item {
                width: inventory.width
                height: reviewCard.height + 6 + 8
                Rectangle {
                    id: reviewCard
                    objectName: "reviewCard"
                    y: 6 + 8
                    width: parent.width
                    height: reviewColumn.implicitHeight + 24
                    radius: 12
                    color: Theme.withOpacity(Theme.systemIndigo, 0.1)
                    Column {
                        id: reviewColumn
                        x: 12; y: 12
                        width: parent.width - 24
                        spacing: 8
                        Text {
                            text: Texts.t("aiscanner.prompt.title")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCallout
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            text: Texts.t("aiscanner.prompt.body")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                        SecondaryGlassButton {
                            objectName: "copyButton"
                            font.pixelSize: Theme.fontCallout
                            text: root.vm && root.vm.copiedPrompt ? Texts.t("aiscanner.prompt.copied")
                                                                 : Texts.t("aiscanner.prompt.button")
                            onClicked: root.vm.copyReviewPrompt()
                        }
                    }
                }
            }
        }
    }

    ScanActionButton {
        id: actionButton
        objectName: "actionButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: root.scanning ? "working" : root.scanned ? "done" : "idle"
        title: root.scanning ? Texts.t("aidata.phase.scanning")
             : root.scanned ? Texts.t("dup.phase.scanAgain")
             : Texts.t("aiscanner.scan")
        caption: !root.scanned || root.scanning ? ""
               : root.count > 0 ? Texts.t("aidata.phase.found", [root.count]) : Texts.t("aidata.phase.none")
        onActivated: root.vm.scan()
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

    AIRemovalQuestion {
        id: trashQuestion
        objectName: "trashQuestion"
        anchors.fill: parent
        vm: root.vm
    }
}
