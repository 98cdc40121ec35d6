import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// The network monitor's Servers tab: the TCP servers listening on this computer, with
// the "All" switch and a refresh button in the header. A list already shown stays
// while a new scan runs; the spinner only shows while the first list is awaited.
ColumnLayout {
    id: root

    property LocalServersModel vm

    spacing: 7

    // Header.
    RowLayout {
        objectName: "serversHeader"
        Layout.fillWidth: true
        spacing: 6
        SymbolIcon { name: "server.rack"; size: 11; color: Theme.textSecondary }
        Text {
            text: (Texts.language === "" ? "" : Texts.t("servers.title"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            objectName: "serverCount"
            text: root.vm ? String(root.vm.count) : ""
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textSecondary
        }
        Item { Layout.fillWidth: true }
        Text {
            text: (Texts.language === "" ? "" : Texts.t("servers.all"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: 9
            color: Theme.textSecondary
        }
        Item {
            implicitWidth: 27
            implicitHeight: 16
            AIFormSwitch {
                objectName: "includeSystemSwitch"
                anchors.centerIn: parent
                scale: 0.7
                checked: root.vm ? root.vm.includeSystem : false
                onToggled: root.vm.includeSystem = checked
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: (Texts.language === "" ? "" : Texts.t("servers.help.system"))
            }
        }
        RowIconButton {
            objectName: "refreshButton"
            symbol: "arrow.clockwise"
            symbolSize: 10
            help: (Texts.language === "" ? "" : Texts.t("servers.help.refresh"))
            onClicked: root.vm.refresh()
        }
    }

    // Content: the first scan, the list, or nothing found.
    RowLayout {
        objectName: "serversScanning"
        visible: root.vm !== null && root.vm.content === "scanning"
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        spacing: 6
        BusyIndicator {
            implicitWidth: 16
            implicitHeight: 16
            running: parent.visible
        }
        Text {
            text: (Texts.language === "" ? "" : Texts.t("servers.scanning"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
    Text {
        objectName: "serversEmpty"
        visible: root.vm !== null && root.vm.content === "empty"
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        text: (Texts.language === "" ? "" : Texts.t("servers.empty"))
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption
        color: Theme.textSecondary
    }
    ColumnLayout {
        objectName: "serversList"
        visible: root.vm !== null && root.vm.content === "list"
        Layout.fillWidth: true
        spacing: 7
        Repeater {
            objectName: "serverRows"
            model: root.vm ? root.vm.rows : null
            delegate: ServerRow {}
        }
    }

    Text {
        objectName: "serversNote"
        Layout.fillWidth: true
        text: (Texts.language === "" ? "" : Texts.t("servers.note"))
        textFormat: Text.PlainText
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCaption2
        color: Theme.textTertiary
        wrapMode: Text.Wrap
    }

    component ServerRow: Rectangle {
        id: row
        required property var model
        objectName: "server_" + model.key
        readonly property color scopeColor: model.scope === "lan" ? Theme.systemOrange : Theme.textSecondary
        Layout.fillWidth: true
        implicitHeight: rowLayout.implicitHeight + 14
        radius: 9
        color: Theme.withOpacity(Theme.textPrimary, 0.04)

        RowLayout {
            id: rowLayout
            x: 9
            y: 7
            width: row.width - 18
            spacing: 9
            Rectangle {
                implicitWidth: 20
                implicitHeight: 20
                radius: 5
                color: Theme.withOpacity(Theme.brandAccent, 0.12)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: row.model.icon
                    size: 12
                    font.weight: Font.DemiBold
                    color: Theme.brandAccent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                // The name, cut at its end when long, with the badge right after it.
                Item {
                    id: nameLine
                    Layout.fillWidth: true
                    implicitHeight: nameText.implicitHeight
                    Text {
                        id: nameText
                        objectName: "serverName"
                        width: Math.min(implicitWidth, nameLine.width - (badge.visible ? badge.implicitWidth + 5 : 0))
                        text: row.model.name
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        id: badge
                        objectName: "unknownBadge"
                        visible: !row.model.isKnown
                        x: nameText.width + 5
                        anchors.verticalCenter: nameText.verticalCenter
                        text: (Texts.language === "" ? "" : Texts.t("servers.unknown"))
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 8
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
                Text {
                    objectName: "portsLine"
                    Layout.fillWidth: true
                    text: row.model.portsLine
                    textFormat: Text.PlainText
                    font.family: Theme.monoFontFamily
                    font.pixelSize: 10
                    color: Theme.textSecondary
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
                PrivacyIPView {
                    objectName: "hostAddress"
                    visible: row.model.host !== "" && row.model.hostIsAddress
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    ip: row.model.host
                    font.family: Theme.monoFontFamily
                    font.pixelSize: 9
                    color: Theme.textTertiary
                    showSparkles: false
                }
                Text {
                    objectName: "hostText"
                    visible: row.model.host !== "" && !row.model.hostIsAddress
                    text: row.model.host
                    textFormat: Text.PlainText
                    font.family: Theme.monoFontFamily
                    font.pixelSize: 9
                    color: Theme.textTertiary
                    maximumLineCount: 1
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 6; Layout.maximumWidth: 6 }
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "rateLine"
                    visible: row.model.rateLine !== ""
                    Layout.alignment: Qt.AlignRight
                    text: row.model.rateLine
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "totalsLine"
                    visible: row.model.totalsLine !== ""
                    Layout.alignment: Qt.AlignRight
                    text: row.model.totalsLine
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: 8
                    color: Theme.textTertiary
                }
                Rectangle {
                    objectName: "scopeBadge"
                    Layout.alignment: Qt.AlignRight
                    implicitWidth: scopeText.implicitWidth + 10
                    implicitHeight: scopeText.implicitHeight + 2
                    radius: height / 2
                    color: Theme.withOpacity(row.scopeColor, 0.12)
                    Text {
                        id: scopeText
                        objectName: "scopeText"
                        anchors.centerIn: parent
                        text: row.model.scopeTitle
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 8
                        font.weight: Font.DemiBold
                        color: row.scopeColor
                    }
                }
            }
        }
    }
}
