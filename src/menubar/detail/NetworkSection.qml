import QtQuick
import QtQuick.Layouts
import Brinmoor

// The network monitor's body: the Overview / Servers picker and the chosen tab. The
// overview shows the connection, the active interface's rates with their history,
// its address, this session's totals and peaks, and every interface.
ColumnLayout {
    id: root

    property MonitorDetailViewModel vm
    readonly property NetworkOverviewModel net: vm ? vm.network : null

    spacing: 12

    GlassTabBar {
        objectName: "networkTabs"
        items: ["overview", "servers"]
        selection: root.vm ? root.vm.networkTab : ""
        title: function (item) { return (Texts.language === "" ? "" : Texts.t("md.network.tab." + item)) }
        onActivated: item => root.vm.networkTab = item
    }

    LocalServersView {
        objectName: "serversTab"
        visible: root.vm !== null && root.vm.networkTab === "servers"
        Layout.fillWidth: true
        vm: root.vm ? root.vm.servers : null
    }

    ColumnLayout {
        objectName: "networkOverview"
        visible: root.vm !== null && root.vm.networkTab !== "servers"
        Layout.fillWidth: true
        spacing: 12

        // Connection state, VPN badge and the active interface.
        RowLayout {
            objectName: "connectionRow"
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                objectName: "statusDot"
                implicitWidth: 7
                implicitHeight: 7
                radius: 3.5
                color: root.net && root.net.connected ? Theme.systemGreen : Theme.systemOrange
            }
            Text {
                objectName: "statusText"
                text: root.net ? root.net.statusText : ""
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            Rectangle {
                objectName: "vpnBadge"
                visible: root.net !== null && root.net.vpnActive
                implicitWidth: vpnRow.implicitWidth + 12
                implicitHeight: vpnRow.implicitHeight + 4
                radius: height / 2
                color: Theme.withOpacity(Theme.systemTeal, 0.14)
                Row {
                    id: vpnRow
                    anchors.centerIn: parent
                    spacing: 3
                    SymbolIcon { name: "lock.shield.fill"; size: 9; color: Theme.systemTeal }
                    Text {
                        text: (Texts.language === "" ? "" : Texts.t("md.network.vpn"))
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 9
                        font.bold: true
                        color: Theme.systemTeal
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "interfaceSummary"
                Layout.maximumWidth: 170
                text: root.net ? root.net.interfaceSummary : ""
                textFormat: Text.PlainText
                font.family: Theme.monoFontFamily
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
                elide: Text.ElideMiddle
            }
        }

        // Current rates.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: [
                    { "name": "download", "symbol": "arrow.down", "accent": true },
                    { "name": "upload", "symbol": "arrow.up", "accent": false }
                ]
                delegate: DetailInfoTile {
                    required property var modelData
                    objectName: "rateTile_" + modelData.name
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    padding: 12
                    spacing: 6
                    valuePixelSize: 18
                    valueBold: true
                    symbol: modelData.symbol
                    symbolColor: modelData.accent ? Theme.brandAccent : Theme.systemOrange
                    title: (Texts.language === "" ? "" : Texts.t("md.network." + modelData.name))
                    value: !root.net ? "" : modelData.accent ? root.net.downRateText : root.net.upRateText
                }
            }
        }

        // Their recent history.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: [{ "name": "download", "accent": true }, { "name": "upload", "accent": false }]
                delegate: Rectangle {
                    id: chartCard
                    required property var modelData
                    objectName: "rateChart_" + modelData.name
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: chartColumn.implicitHeight + 20
                    radius: 10
                    color: Theme.withOpacity(Theme.textPrimary, 0.05)
                    ColumnLayout {
                        id: chartColumn
                        x: 10
                        y: 10
                        width: chartCard.width - 20
                        spacing: 3
                        Text {
                            text: (Texts.language === "" ? "" : Texts.t("md.network." + chartCard.modelData.name))
                            textFormat: Text.PlainText
                            font.family: Theme.uiFontFamily
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                        SparklineView {
                            objectName: "rateSparkline"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 54
                            values: !root.net ? [] : chartCard.modelData.accent ? root.net.downHistory : root.net.upHistory
                            tint: chartCard.modelData.accent ? Theme.brandAccent : Theme.systemOrange
                        }
                    }
                }
            }
        }

        // The active interface and its address.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            DetailInfoTile {
                objectName: "interfaceTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                symbol: "network"
                title: (Texts.language === "" ? "" : Texts.t("md.network.interface"))
                value: root.net ? root.net.interfaceSummary : ""
            }
            DetailInfoTile {
                objectName: "ipTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                symbol: "number"
                title: (Texts.language === "" ? "" : Texts.t("md.network.localIP"))
                customValue: true
                PrivacyIPView {
                    objectName: "localIP"
                    width: parent.width
                    ip: root.net ? root.net.localIP : undefined
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    showSparkles: true
                }
            }
        }

        // This session's totals and peaks.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            DetailInfoTile {
                objectName: "sessionTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                symbol: "clock.arrow.circlepath"
                title: (Texts.language === "" ? "" : Texts.t("md.network.session"))
                value: root.net ? root.net.sessionText : ""
            }
            DetailInfoTile {
                objectName: "peakTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                symbol: "speedometer"
                title: (Texts.language === "" ? "" : Texts.t("md.network.peak"))
                value: root.net ? root.net.peakText : ""
            }
        }

        // Every interface.
        ColumnLayout {
            objectName: "interfacesSection"
            visible: root.net !== null && root.net.interfaces.count > 0
            Layout.fillWidth: true
            spacing: 7
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: (Texts.language === "" ? "" : Texts.t("md.network.interfaces"))
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "interfaceCount"
                    text: root.net ? String(root.net.interfaces.count) : ""
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textSecondary
                }
            }
            Repeater {
                objectName: "interfaceRows"
                model: root.net ? root.net.interfaces : null
                delegate: InterfaceRow {}
            }
        }

        Text {
            objectName: "networkNote"
            Layout.fillWidth: true
            text: (Texts.language === "" ? "" : Texts.t("md.network.note"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
            wrapMode: Text.Wrap
        }
    }

    component InterfaceRow: Rectangle {
        id: row
        required property var model
        objectName: "interface_" + model.name
        readonly property bool active: model.isActive
        Layout.fillWidth: true
        implicitHeight: rowLayout.implicitHeight + 14
        radius: 9
        color: Theme.withOpacity(Theme.textPrimary, 0.04)
        border.width: 1
        border.color: active ? Theme.withOpacity(Theme.brandAccent, 0.35) : "transparent"

        RowLayout {
            id: rowLayout
            x: 9
            y: 7
            width: row.width - 18
            spacing: 9
            Rectangle {
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: row.model.isConnected ? Theme.systemGreen : Theme.withOpacity(Theme.textSecondary, 0.4)
            }
            SymbolIcon {
                objectName: "kindSymbol"
                Layout.preferredWidth: 15
                name: row.model.kindSymbol
                size: 11
                font.weight: Font.DemiBold
                color: row.model.isVPN ? Theme.systemTeal : Theme.textSecondary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    spacing: 5
                    Text {
                        Layout.maximumWidth: 150
                        text: row.model.label
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        objectName: "vpnTag"
                        visible: row.model.isVPN
                        implicitWidth: vpnText.implicitWidth + 8
                        implicitHeight: vpnText.implicitHeight + 2
                        radius: height / 2
                        color: Theme.withOpacity(Theme.systemTeal, 0.14)
                        Text {
                            id: vpnText
                            anchors.centerIn: parent
                            text: "VPN"
                            textFormat: Text.PlainText
                            font.family: Theme.uiFontFamily
                            font.pixelSize: 8
                            font.bold: true
                            color: Theme.systemTeal
                        }
                    }
                    Text {
                        objectName: "activeTag"
                        visible: row.active
                        text: (Texts.language === "" ? "" : Texts.t("md.network.active"))
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 8
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
                RowLayout {
                    spacing: 3
                    Text {
                        text: row.model.name
                        textFormat: Text.PlainText
                        font.family: Theme.monoFontFamily
                        font.pixelSize: 10
                        color: Theme.textSecondary
                        maximumLineCount: 1
                    }
                    Text {
                        visible: row.model.address !== undefined
                        text: "·"
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: 10
                        color: Theme.textSecondary
                    }
                    PrivacyIPView {
                        objectName: "interfaceAddress"
                        visible: row.model.address !== undefined
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        ip: row.model.address
                        font.family: Theme.monoFontFamily
                        font.pixelSize: 10
                        color: Theme.textSecondary
                        showSparkles: true
                    }
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "interfaceRate"
                    Layout.alignment: Qt.AlignRight
                    text: row.model.rateLine
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "interfaceSession"
                    Layout.alignment: Qt.AlignRight
                    text: row.model.sessionLine
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: 9
                    color: Theme.textTertiary
                }
            }
        }
    }
}
