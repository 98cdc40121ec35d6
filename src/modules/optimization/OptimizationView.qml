import QtQuick
import QtQuick.Controls
import Brinmoor

// The Optimization screen: title, the assistant's bar once scanned, the introduction
// or the results in one scrolling column, and the scan button. Everything shown comes
// from the view model.
Item {
    id: root
    required property OptimizationViewModel vm

    readonly property bool scanning: vm ? vm.isScanning : false
    readonly property bool scanned: vm ? vm.hasScanned : false
    readonly property string phase: scanning ? "working" : scanned ? "done" : "idle"

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Optimization")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("opt.subtitle")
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
        hasContext: root.scanned
    }

    Item {
        id: area
        anchors.top: inlineBar.bottom
        anchors.bottom: actionButton.top
        anchors.bottomMargin: 12
        width: parent.width
        clip: true

        Flickable {
            id: flick
            objectName: "scroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: content.height + 48
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOff }

            Column {
                id: content
                objectName: "content"
                y: 24
                width: Math.min(840, flick.width - 48)
                x: (flick.width - width) / 2
                spacing: 20

                OptimizationIntroView {
                    objectName: "intro"
                    visible: !root.scanned && !root.scanning
                    width: parent.width
                    tasks: root.vm ? root.vm.maintenanceTasks : []
                }

                OptimizationMaintenanceCard {
                    objectName: "maintenanceCard"
                    visible: root.scanned
                    width: parent.width
                    vm: root.vm
                }
                Text {
                    objectName: "sourceNote"
                    visible: root.scanned
                    width: parent.width
                    text: Texts.t("opt.note.sfltool")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textTertiary
                }
                OptimizationItemSection {
                    objectName: "loginSection"
                    visible: root.scanned
                    width: parent.width
                    vm: root.vm
                    title: Texts.t("opt.section.login")
                    subtitle: Texts.t("opt.section.loginSub")
                    symbol: "person.crop.circle"
                    items: root.vm ? root.vm.loginItems : []
                    opensSettings: true
                    canDisable: true
                }
                OptimizationItemSection {
                    objectName: "backgroundSection"
                    visible: root.scanned
                    width: parent.width
                    vm: root.vm
                    title: Texts.t("opt.section.background")
                    subtitle: Texts.t("opt.section.backgroundSub")
                    symbol: "gearshape.2"
                    items: root.vm ? root.vm.backgroundItems : []
                    opensSettings: true
                }
                OptimizationItemSection {
                    objectName: "agentSection"
                    visible: root.scanned
                    width: parent.width
                    vm: root.vm
                    title: Texts.t("opt.section.agents")
                    subtitle: Texts.t("opt.section.agentsSub")
                    symbol: "doc.badge.gearshape"
                    items: root.vm ? root.vm.agents : []
                    canDisable: true
                }
                OptimizationDisabledCard {
                    objectName: "disabledCard"
                    visible: root.scanned && root.vm.disabledItems.length > 0
                    width: parent.width
                    vm: root.vm
                }
                OptimizationStatusLine {
                    objectName: "feedback"
                    visible: root.scanned && root.vm.hasFeedback
                    width: parent.width
                    text: root.vm ? root.vm.feedback : ""
                    failed: root.vm ? root.vm.feedbackIsFailure : false
                }
                OptimizationItemSection {
                    objectName: "cpuSection"
                    visible: root.scanned
                    width: parent.width
                    vm: root.vm
                    title: Texts.t("opt.section.cpu")
                    subtitle: Texts.t("opt.section.cpuSub")
                    symbol: "cpu"
                    items: root.vm ? root.vm.consumers : []
                }
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.scanning
            label: Texts.t("opt.progress")
            activity: ScanActivity
        }
    }

    ScanActionButton {
        id: actionButton
        objectName: "actionButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: root.phase
        title: root.scanning ? Texts.t("opt.phase.scanning")
             : root.scanned ? Texts.t("opt.phase.scanAgain")
             : Texts.t("opt.phase.scan")
        caption: root.scanned ? Texts.t("opt.phase.found", [root.vm.foundCount]) : ""
        onActivated: if (!root.scanning) root.vm.scan()
    }
}
