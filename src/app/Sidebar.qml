import QtQuick
import QtQuick.Controls
import Brinmoor

// The left column: the home row with the logo, the modules in their groups and the
// footer with settings, the collapse control, the storage gauge and the assistant's usage.
Item {
    id: root
    required property MainWindowModel model
    readonly property bool expanded: model.sidebarExpanded
    // The assistant's usage: energy with the on-device model, else cost and tokens.
    readonly property bool aiOnDevice: AISettings.onDevice
    readonly property string aiLine: SidebarFooter.aiLine(aiOnDevice, AISettings.lastOnDeviceWatts,
        AISettings.onDeviceTotalJoules, AISettings.currency, AISettings.estimatedCost,
        AISettings.totalInputTokens + AISettings.totalOutputTokens)
    readonly property string aiUsageHelp: SidebarFooter.aiUsageHelp(aiOnDevice, AISettings.lastOnDeviceWatts,
        AISettings.onDeviceTotalJoules, AISettings.onDeviceAnswers, AISettings.currency,
        AISettings.estimatedCost, AISettings.totalInputTokens, AISettings.totalOutputTokens)

    // The row item of a module (for the tooltip), or null.
    function rowFor(raw) {
        for (let i = 0; i < groups.count; ++i) {
            const section = groups.itemAt(i)
            if (!section)
                continue
            const row = section.rowFor(raw)
            if (row)
                return row
        }
        return null
    }

    // Background: the material with the tint's black layer over it, and a hairline.
    Rectangle {
        anchors.fill: parent
        color: Theme.cardMaterial
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, WindowStyle.sidebarBlackOpacity(AppSettings.windowTint))
    }
    Rectangle {
        anchors.right: parent.right
        width: 0.5
        height: parent.height
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.14) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.04) }
        }
    }

    Column {
        id: header
        width: parent.width
        topPadding: 30
        bottomPadding: 6

        AbstractButton {
            id: homeButton
            width: parent.width
            height: 40
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: ModuleCatalog.title("Home")
            onClicked: root.model.selection = "Home"
            contentItem: Row {
                leftPadding: root.expanded ? 14 : (homeButton.width - 34) / 2
                spacing: 10
                AppLogo { size: 34; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    visible: root.expanded
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Brinmoor"
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 16
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 11
                    color: Theme.textPrimary
                }
            }
            background: Item {}
        }
    }

    Flickable {
        id: list
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        contentHeight: sections.implicitHeight + 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: sections
            y: 2
            width: list.width

            Repeater {
                id: groups
                model: ModuleCatalog.sidebarGroups
                delegate: Column {
                    id: section
                    required property var modelData
                    required property int index
                    width: sections.width
                    topPadding: root.expanded && index > 0 ? 7 : 0

                    function rowFor(raw) {
                        for (let i = 0; i < rows.count; ++i) {
                            const r = rows.itemAt(i)
                            if (r && r.module === raw)
                                return r
                        }
                        return null
                    }

                    Item {
                        visible: !root.expanded && section.index > 0
                        width: parent.width
                        height: visible ? 12.5 : 0
                        Rectangle {
                            anchors.centerIn: parent
                            width: 22
                            height: 0.5
                            color: Theme.withOpacity(Theme.textPrimary, 0.10)
                        }
                    }
                    Text {
                        visible: root.expanded
                        width: parent.width
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 8
                        bottomPadding: 4
                        text: Texts.t(section.modelData.titleKey).toUpperCase()
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.7
                        color: Theme.textSecondary
                    }
                    Column {
                        width: parent.width
                        spacing: 6
                        Repeater {
                            id: rows
                            model: section.modelData.modules
                            delegate: SidebarRow {
                                required property string modelData
                                module: modelData
                                width: sections.width
                                expanded: root.expanded
                                selected: root.model.selection === modelData
                                onChosen: root.model.selection = modelData
                                onHoverChanged: (inside) => inside ? root.model.hoverEntered(modelData)
                                                                   : root.model.hoverLeft(modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    Column {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width

        Rectangle {
            x: 10
            width: parent.width - 20
            height: 1
            color: Theme.withOpacity(Theme.textPrimary, 0.10)
        }

        Item {
            width: parent.width
            height: root.expanded ? expandedFooter.implicitHeight : collapsedFooter.implicitHeight

            Column {
                id: expandedFooter
                visible: root.expanded
                x: 14
                width: parent.width - 28
                topPadding: 4
                bottomPadding: 12
                spacing: 6
                Row {
                    spacing: 10
                    SidebarFooterButton {
                        symbol: "gearshape"; diameter: 30; help: Texts.t("common.Settings")
                        onClicked: root.model.requestSettings()
                    }
                    SidebarFooterButton {
                        symbol: "sidebar.left"; diameter: 30; help: Texts.t("sidebar.collapse")
                        onClicked: root.model.toggleSidebar()
                    }
                    StorageGauge {
                        visible: root.model.volumeKnown
                        diameter: 26
                        totalBytes: root.model.volumeTotal
                        freeBytes: root.model.volumeFree
                        usedBytes: root.model.volumeUsed
                        onClicked: root.model.selection = "Darud Orod"
                    }
                    SidebarFooterButton {
                        objectName: "aiUsageButton"
                        visible: AISettings.aiEnabled
                        symbol: "sparkles"; diameter: 26
                        help: root.aiUsageHelp
                        onClicked: root.model.selection = "Zelvie"
                    }
                }
                Text {
                    visible: root.model.volumeKnown
                    leftPadding: 2
                    text: SidebarFooter.freeLine(root.model.volumeUsed, root.model.volumeFree)
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Theme.textTertiary
                }
                Text {
                    objectName: "aiUsageLine"
                    visible: AISettings.aiEnabled
                    leftPadding: 2
                    text: root.aiLine
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Theme.textTertiary
                }
            }

            Column {
                id: collapsedFooter
                visible: !root.expanded
                width: parent.width
                topPadding: 8
                bottomPadding: 14
                spacing: 8
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    SidebarFooterButton {
                        symbol: "gearshape"; diameter: 30; help: Texts.t("common.Settings")
                        onClicked: root.model.requestSettings()
                    }
                    SidebarFooterButton {
                        symbol: "sidebar.right"; diameter: 30; help: Texts.t("sidebar.expand")
                        onClicked: root.model.toggleSidebar()
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 5
                    SidebarFooterButton {
                        symbol: "chart.bar.fill"; diameter: 22
                        help: SidebarFooter.progressHelp(root.model.totalFreed)
                        onClicked: root.model.showSuccess = true
                    }
                    StorageGauge {
                        visible: root.model.volumeKnown
                        diameter: 22
                        totalBytes: root.model.volumeTotal
                        freeBytes: root.model.volumeFree
                        usedBytes: root.model.volumeUsed
                        onClicked: root.model.selection = "Darud Orod"
                    }
                    SidebarFooterButton {
                        objectName: "aiUsageButtonCollapsed"
                        visible: AISettings.aiEnabled
                        symbol: "sparkles"; diameter: 22
                        help: root.aiUsageHelp
                        onClicked: root.model.selection = "Zelvie"
                    }
                }
            }
        }
    }
}
