import QtQuick
import QtQuick.Controls
import Brinmoor

// The home dashboard: greeting, three live gauges, Mac Vitals, the assistant card, the
// safety promise, the Full Disk Access warning, and a Smart Scan button pinned below.
Item {
    id: root
    signal open(string module)

    property HomeDashboard dashboard: HomeDashboard {}
    Component.onCompleted: dashboard.appeared()

    // Back in the window (say after granting access elsewhere): the probe is asked again.
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onActiveChanged() {
            if (root.Window.window && root.Window.window.active)
                root.dashboard.refresh()
        }
    }

    Flickable {
        id: page
        anchors.top: parent.top
        anchors.bottom: scanBar.top
        width: parent.width
        contentWidth: width
        contentHeight: Math.max(height, stack.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: stack
            width: page.width
            y: Math.max(24, (page.contentHeight - implicitHeight) / 2)
            spacing: 24

            AppLogo {
                size: 150
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Brinmoor"
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 48
                font.bold: true
                color: Theme.textPrimary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width - 48)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.dashboard.greeting
                textFormat: Text.PlainText
                font.pixelSize: 22
                color: Theme.textSecondary
            }
            Row {
                id: gauges
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property real rowWidth: Math.min(580, stack.width - 48)
                spacing: 12
                HomeGauge {
                    width: (gauges.rowWidth - 24) / 3
                    title: Texts.t("home.metric.storage")
                    value: root.dashboard.storageValue
                    fraction: root.dashboard.storageFraction
                    ringFraction: root.dashboard.ringFraction(root.dashboard.storageFraction)
                    tint: Theme.brandAccent
                    symbol: "internaldrive"
                }
                HomeGauge {
                    width: (gauges.rowWidth - 24) / 3
                    title: Texts.t("home.metric.memory")
                    value: root.dashboard.memoryValue
                    fraction: root.dashboard.memoryFraction
                    ringFraction: root.dashboard.ringFraction(root.dashboard.memoryFraction)
                    tint: Theme.systemIndigo
                    symbol: "memorychip"
                }
                HomeGauge {
                    width: (gauges.rowWidth - 24) / 3
                    title: Texts.t("home.metric.cpu")
                    value: root.dashboard.cpuValue
                    fraction: root.dashboard.cpuFraction
                    ringFraction: root.dashboard.ringFraction(root.dashboard.cpuFraction)
                    tint: Theme.systemOrange
                    symbol: "cpu"
                }
            }
            AbstractButton {
                id: vitals
                anchors.horizontalCenter: parent.horizontalCenter
                // Offered once the vitals sheet is part of the program.
                visible: vitalsSheet.available
                onClicked: vitalsSheet.open()
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: Texts.t("home.vitals.help")
                contentItem: Row {
                    spacing: 6
                    SymbolIcon { name: "waveform.path.ecg"; size: 14; color: Theme.brandAccent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: Texts.t("home.vitals")
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.brandAccent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SymbolIcon { name: "chevron.right"; size: 10; color: Theme.brandAccent; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Item {}
            }
            AbstractButton {
                id: assistantCard
                objectName: "assistantCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(580, stack.width - 48)
                height: cardRow.implicitHeight + 28
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: root.dashboard.assistantHelp
                onClicked: root.open("Zelvie")
                background: BrinmoorCard {}
                contentItem: Item {
                    Row {
                        id: cardRow
                        x: 14
                        width: parent.width - 28
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Rectangle {
                            width: 38; height: 38; radius: 19
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.withOpacity(Theme.brandAccent, 0.16)
                            SymbolIcon { anchors.centerIn: parent; name: "sparkles"; size: 16; color: Theme.brandAccent }
                        }
                        Column {
                            width: cardRow.width - 38 - 12 - 12 - action.width
                            spacing: 3
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                text: Texts.t("home.zelvie.title", ["Zelvie"])
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap // the card grows; nothing is cut
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Text {
                                width: parent.width
                                text: Texts.t("home.zelvie.body")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 11
                                color: Theme.textSecondary
                            }
                        }
                        Row {
                            id: action
                            spacing: 5
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "assistantAction"
                                text: root.dashboard.assistantAction
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: Theme.brandAccent
                            }
                            SymbolIcon { name: "chevron.right"; size: 10; color: Theme.brandAccent; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 5
                SymbolIcon { name: "checkmark.shield.fill"; size: 14; color: Theme.systemGreen; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: Texts.t("home.safety")
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Theme.textSecondary
                }
            }
            Rectangle {
                objectName: "accessWarning"
                visible: root.dashboard.showAccessWarning
                anchors.horizontalCenter: parent.horizontalCenter
                width: warning.implicitWidth + 28
                height: warning.implicitHeight + 16
                radius: 10
                color: Theme.withOpacity(Theme.systemOrange, 0.12)
                Row {
                    id: warning
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolIcon { name: "exclamationmark.triangle.fill"; size: 14; color: Theme.systemOrange; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "accessWarningText"
                        anchors.verticalCenter: parent.verticalCenter
                        // Where no pane grants the access, the warning does not ask for it.
                        text: Texts.t(root.dashboard.canGrantAccess ? "home.fdaOff" : "home.fdaOffNoPane")
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Theme.textSecondary
                    }
                    AbstractButton {
                        id: grantButton
                        objectName: "grantAccess"
                        visible: root.dashboard.canGrantAccess
                        anchors.verticalCenter: parent.verticalCenter
                        hoverEnabled: true
                        onClicked: root.dashboard.grantAccess()
                        contentItem: Text {
                            text: Texts.t("home.grantAccess")
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            font.underline: grantButton.hovered
                            color: Theme.brandAccent
                        }
                        background: Item {}
                    }
                }
            }
        }
    }

    // Built the first time it opens, kept afterwards.
    Loader {
        id: vitalsSheet
        objectName: "vitalsSheetLoader"
        anchors.fill: parent // the sheet's size is clamped to its parent's
        readonly property bool available: AppShell.viewUrl("VitalsView").toString() !== ""
        function open() {
            active = true
            item.open()
        }
        active: false
        sourceComponent: WindowSheet {
            objectName: "vitalsSheet"
            viewName: "VitalsView"
            clear: true // the sheet draws its own translucent panel
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        }
    }

    Item {
        id: scanBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: scanButton.implicitHeight + 24
        ScanActionButton {
            id: scanButton
            anchors.centerIn: parent
            phase: "idle"
            title: Texts.t("home.smartScan")
            onActivated: root.open("Smart Scan")
        }
    }
}
