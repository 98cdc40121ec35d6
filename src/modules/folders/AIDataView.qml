import QtQuick
import Brinmoor

// The AI Data screen: the places where AI tools keep models, projects and caches, each
// with its size; a row opens to show what is inside. Everything shown comes from the
// view model; the screen keeps only which row is open.
Item {
    id: root
    required property AIDataViewModel vm
    property string expandedId: ""

    readonly property bool scanning: vm ? vm.isScanning : false
    readonly property bool scanned: vm ? vm.hasScanned : false
    readonly property int count: vm ? vm.itemCount : 0
    readonly property string stateName: !scanned ? (scanning ? "firstScan" : "idle")
                                                 : (count > 0 ? "results" : "empty")

    function toggle(itemId) {
        if (root.expandedId === itemId) {
            root.expandedId = ""
        } else {
            root.expandedId = itemId
            root.vm.loadContents(itemId)
        }
    }

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.AI Data")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("aidata.subtitle")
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
        anchors.top: inlineBar.bottom
        anchors.bottom: removalResult.top
        anchors.bottomMargin: 12
        width: parent.width
        clip: true

        ModuleIdleState {
            objectName: "idleState"
            anchors.fill: parent
            visible: root.stateName === "idle"
            icon: "brain"
            tint: ModuleCatalog.tint("AI Data", Theme.dark)
            title: Texts.t("aidata.idle.title")
            message: Texts.t("aidata.idle.body")
        }
        ModuleIdleState {
            objectName: "emptyState"
            anchors.fill: parent
            visible: root.stateName === "empty"
            icon: "checkmark.seal.fill"
            tint: Theme.systemGreen
            title: Texts.t("aidata.empty.title")
            message: Texts.t("aidata.empty.body")
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            visible: root.stateName === "results"
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: content
                width: scroller.width
                padding: 24
                spacing: 16

                Rectangle {
                    objectName: "warning"
                    width: content.width - 48
                    height: warningRow.implicitHeight + 28
                    radius: 12
                    color: Theme.withOpacity(Theme.systemOrange, 0.1)
                    Row {
                        id: warningRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 14
                        width: parent.width - 28
                        spacing: 10
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "exclamationmark.triangle.fill"
                            size: 16
                            color: Theme.systemOrange
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 26
                            text: Texts.t("aidata.note")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textPrimary
                        }
                    }
                }

                BrinmoorCard {
                    id: card
                    objectName: "listCard"
                    width: content.width - 48
                    height: rows.implicitHeight
                    Column {
                        id: rows
                        width: card.width
                        Repeater {
                            model: root.vm ? root.vm.items : null
                            delegate: AIDataRow {
                                width: rows.width
                                expanded: root.expandedId === itemId
                                contents: expanded && root.vm.contentsId === itemId ? root.vm.contents : []
                                contentsLoaded: expanded && root.vm.contentsId === itemId && root.vm.contentsLoaded
                                onExpandToggled: (id) => root.toggle(id)
                                onRevealRequested: (id) => root.vm.reveal(id)
                                onTrashRequested: (id) => trashQuestion.ask(id)
                            }
                        }
                    }
                }
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.scanning
            label: "Scanning AI app data…"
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
        title: root.scanning ? Texts.t("aidata.phase.scanning")
             : root.scanned ? Texts.t("dup.phase.scanAgain")
             : Texts.t("aidata.phase.scan")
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
