import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// The pop-up panel under the status icon: header and pulse strip, key figures, the
// alerts or the advice of the moment, the Trash, and the footer of commands. The host
// window hands in `host`, `selection` and `app`; a fresh view (and view model) is
// made at every opening.
Item {
    id: root

    property QtObject host: null
    property MenuBarSelection selection: null
    property QtObject app: null
    property MenuBarViewModel vm: ownModel

    readonly property bool compact: vm.compact

    implicitWidth: 452
    implicitHeight: compact ? 392 : 660

    function tintNamed(name) {
        switch (name) {
        case "orange": return Theme.systemOrange
        case "indigo": return Theme.systemIndigo
        case "teal": return Theme.systemTeal
        case "red": return Theme.systemRed
        }
        return Theme.brandAccent
    }

    MenuBarViewModel {
        id: ownModel
        host: root.host
        selection: root.selection
    }
    Binding {
        target: root.vm
        property: "host"
        value: root.host
        when: root.vm !== ownModel && root.host !== null
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: root.vm
        property: "selection"
        value: root.selection
        when: root.vm !== ownModel && root.selection !== null
        restoreMode: Binding.RestoreNone
    }
    Component.onCompleted: root.vm.appear()

    MenuBarGlassBackground {
        anchors.fill: parent
        radius: 16
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 0.7
        border.color: Qt.rgba(1, 1, 1, 0.12)
        antialiasing: true
        z: 20
    }

    ColumnLayout {
        id: sections
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        // 1. Header: health, machine, alert badge.
        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            spacing: 10
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "healthTitle"
                    Layout.fillWidth: true
                    text: root.vm.healthTitle
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 20
                    font.bold: true
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "subtitle"
                    Layout.fillWidth: true
                    text: root.vm.subtitle
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Rectangle {
                id: badge
                objectName: "alertBadge"
                Layout.alignment: Qt.AlignTop
                visible: root.vm.alertCount > 0
                implicitWidth: badgeRow.implicitWidth + 16
                implicitHeight: badgeRow.implicitHeight + 8
                radius: height / 2
                color: Theme.withOpacity(Theme.systemOrange, 0.15)
                ToolTip.visible: badgeHover.hovered
                ToolTip.delay: 400
                ToolTip.text: root.vm.alertTooltip
                HoverHandler { id: badgeHover }
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle.fill"
                        size: 10
                        color: Theme.systemOrange
                    }
                    Text {
                        objectName: "alertBadgeCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.vm.alertBadgeText
                        textFormat: Text.PlainText
                        font.family: Theme.digitsFontFamily
                        font.pixelSize: 11
                        font.bold: true
                        color: Theme.systemOrange
                    }
                }
            }
        }

        // 2. Pulse strip.
        RowLayout {
            objectName: "pulseStrip"
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                id: pulseRepeater
                objectName: "pulseRepeater"
                model: root.vm.pulseCells
                delegate: MenuBarPulseCell {
                    required property var model
                    objectName: "pulse_" + model.key
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: model.label
                    value: model.value
                    history: model.history
                    tint: root.tintNamed(model.tint)
                    maxValue: model.maxValue
                    help: model.tooltip
                    selected: model.selected
                    onClicked: root.vm.select(model.key)
                }
            }
        }

        // 3–4. The body: key figures, the alerts or the advice, the Trash. It takes the
        // room between the pulse strip and the footer; a busy moment (long alerts, a long
        // volume name) that makes it taller scrolls it there instead of pushing the footer
        // out of the window. Its sides reach to the window's edges, so that a clip (only
        // while it scrolls) leaves the cards' shadows whole.
        Flickable {
            id: body
            objectName: "body"
            readonly property bool scrolls: contentHeight > height + 0.5
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: -sections.anchors.margins
            Layout.rightMargin: -sections.anchors.margins
            Layout.preferredHeight: bodyColumn.implicitHeight
            Layout.minimumHeight: Math.min(bodyColumn.implicitHeight, 120)
            contentWidth: width
            contentHeight: bodyColumn.implicitHeight
            clip: scrolls
            interactive: scrolls
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "bodyScrollBar"
                policy: body.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: bodyColumn
                x: sections.anchors.margins
                width: body.width - 2 * sections.anchors.margins
                spacing: sections.spacing

                // 3. Key figures.
                GridLayout {
                    objectName: "keyFigures"
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 10
                    rowSpacing: 8
                    MenuBarTile {
                        objectName: "storageTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        symbol: "internaldrive"
                        title: root.vm.storageTitle
                        value: root.vm.storageValue
                        actionText: Texts.language === "" ? "" : Texts.t("mb.freeUp")
                        selected: root.vm.section === "storage"
                        onClicked: root.vm.select("storage")
                        onFreeUpClicked: root.vm.openModule("Smart Scan")
                    }
                    MenuBarTile {
                        objectName: "memoryTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        symbol: "memorychip"
                        title: Texts.language === "" ? "" : Texts.t("mb.memory")
                        value: root.vm.memoryValue
                        actionText: Texts.language === "" ? "" : Texts.t("mb.freeUp")
                        selected: root.vm.section === "memory"
                        onClicked: root.vm.select("memory")
                        onFreeUpClicked: root.vm.freeMemory()
                    }
                    MenuBarTile {
                        objectName: "batteryTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        symbol: "battery.100"
                        title: Texts.language === "" ? "" : Texts.t("mb.battery")
                        value: root.vm.batteryValue
                        selected: root.vm.section === "battery"
                        onClicked: root.vm.select("battery")
                    }
                    MenuBarTile {
                        objectName: "cpuTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        symbol: "cpu"
                        title: Texts.language === "" ? "" : Texts.t("mb.cpu")
                        value: root.vm.cpuValue
                        selected: root.vm.section === "cpu"
                        onClicked: root.vm.select("cpu")
                    }
                    MenuBarTile {
                        objectName: "protectionCard"
                        visible: !root.compact
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        tappable: false
                        symbol: root.vm.protectionSymbol
                        symbolColor: root.vm.openFindings > 0 ? Theme.systemOrange : Theme.systemGreen
                        title: Texts.language === "" ? "" : Texts.t("mb.protection")
                        value: root.vm.protectionValue
                        actionText: Texts.language === "" ? "" : Texts.t("mb.review")
                        onFreeUpClicked: root.vm.openModule("Protection")
                    }
                    MenuBarTile {
                        objectName: "sensorsTile"
                        visible: !root.compact
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        symbol: "thermometer.medium"
                        title: Texts.language === "" ? "" : Texts.t("mb.sensors")
                        value: root.vm.sensorsValue
                        help: Texts.language === "" ? "" : Texts.t("mb.sensors.help")
                        selected: root.vm.section === "sensors"
                        onClicked: root.vm.select("sensors")
                    }
                }

                // 4a. Alerts.
                BrinmoorCard {
                    objectName: "alertsCard"
                    visible: !root.compact && root.vm.alertCount > 0
                    Layout.fillWidth: true
                    Item {
                        implicitHeight: alertsColumn.implicitHeight + 24
                        Column {
                            id: alertsColumn
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8
                            Item {
                                width: parent.width
                                height: alertsTitle.implicitHeight
                                Row {
                                    spacing: 6
                                    anchors.verticalCenter: parent.verticalCenter
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "exclamationmark.triangle.fill"
                                        size: 12
                                        color: Theme.systemOrange
                                    }
                                    Text {
                                        id: alertsTitle
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: Texts.language === "" ? "" : Texts.t("mb.alerts")
                                        textFormat: Text.PlainText
                                        font.family: Theme.uiFontFamily
                                        font.pixelSize: Theme.fontHeadline
                                        font.weight: Font.DemiBold
                                        color: Theme.textPrimary
                                    }
                                }
                                AbstractButton {
                                    objectName: "dismissAlerts"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    hoverEnabled: true
                                    implicitWidth: 18
                                    implicitHeight: 18
                                    ToolTip.visible: hovered
                                    ToolTip.delay: 600
                                    ToolTip.text: Texts.language === "" ? "" : Texts.t("mb.alerts.dismiss")
                                    contentItem: SymbolIcon {
                                        name: "xmark"
                                        size: 10
                                        color: Theme.textSecondary
                                    }
                                    background: null
                                    onClicked: root.vm.dismissAlerts()
                                }
                            }
                            Repeater {
                                objectName: "alertRows"
                                model: root.vm.listedAlerts
                                delegate: Row {
                                    required property var model
                                    width: alertsColumn.width
                                    spacing: 8
                                    SymbolIcon {
                                        width: 16
                                        name: model.mark
                                        size: 11
                                        color: Theme.systemOrange
                                    }
                                    Text {
                                        objectName: "alertMessage"
                                        width: parent.width - 24
                                        text: model.message
                                        textFormat: Text.PlainText
                                        font.family: Theme.uiFontFamily
                                        font.pixelSize: Theme.fontCaption
                                        color: Theme.textPrimary
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }

                // 4b. Recommendation.
                BrinmoorCard {
                    objectName: "recommendationCard"
                    visible: !root.compact && root.vm.alertCount === 0
                    Layout.fillWidth: true
                    Item {
                        implicitHeight: recColumn.implicitHeight + 24
                        Column {
                            id: recColumn
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8
                            Text {
                                text: Texts.language === "" ? "" : Texts.t("mb.recommendation")
                                textFormat: Text.PlainText
                                font.family: Theme.uiFontFamily
                                font.pixelSize: Theme.fontHeadline
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Row {
                                width: parent.width
                                spacing: 10
                                StyleShape {
                                    width: 34
                                    height: 34
                                    anchors.verticalCenter: parent.verticalCenter
                                    radius: 9
                                    fillStart: Theme.brandAccent
                                    fillEnd: Theme.brandPurple
                                    fillStartPoint: Qt.point(0, 0)
                                    fillEndPoint: Qt.point(1, 1)
                                    SymbolIcon {
                                        anchors.centerIn: parent
                                        name: root.vm.recommendationIcon
                                        size: 15
                                        color: "white"
                                    }
                                }
                                Column {
                                    width: parent.width - 44
                                    spacing: 2
                                    Text {
                                        objectName: "recommendationTitle"
                                        width: parent.width
                                        text: root.vm.recommendationTitle
                                        textFormat: Text.PlainText
                                        font.family: Theme.uiFontFamily
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                        color: Theme.textPrimary
                                        wrapMode: Text.Wrap
                                    }
                                    Text {
                                        width: parent.width
                                        text: root.vm.recommendationText
                                        textFormat: Text.PlainText
                                        font.family: Theme.uiFontFamily
                                        font.pixelSize: Theme.fontCaption
                                        color: Theme.textSecondary
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                            Item {
                                width: parent.width
                                height: recButton.implicitHeight
                                PrimaryActionButton {
                                    id: recButton
                                    objectName: "recommendationButton"
                                    anchors.right: parent.right
                                    text: root.vm.recommendationActionTitle
                                    font.pixelSize: 12
                                    leftPadding: 14
                                    rightPadding: 14
                                    topPadding: 6
                                    bottomPadding: 6
                                    onClicked: root.vm.performRecommendation()
                                }
                            }
                        }
                    }
                }

                // 4c. Trash.
                Rectangle {
                    objectName: "trashCard"
                    visible: !root.compact
                    Layout.fillWidth: true
                    implicitHeight: trashRow.implicitHeight + 22
                    radius: 12
                    color: Theme.withOpacity(Theme.textPrimary, 0.04)
                    border.width: 1
                    border.color: Theme.withOpacity(Theme.textPrimary, 0.08)
                    antialiasing: true
                    ToolTip.visible: trashHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: root.vm.trashHelp
                    HoverHandler { id: trashHover }
                    RowLayout {
                        id: trashRow
                        anchors.fill: parent
                        anchors.margins: 11
                        spacing: 10
                        Rectangle {
                            implicitWidth: 30
                            implicitHeight: 30
                            radius: 8
                            color: Theme.withOpacity(Theme.textPrimary, 0.07)
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: "trash"
                                size: 13
                                color: Theme.textSecondary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Text {
                                text: Texts.language === "" ? "" : Texts.t("mb.trash")
                                textFormat: Text.PlainText
                                font.family: Theme.uiFontFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Text {
                                objectName: "trashSummary"
                                Layout.fillWidth: true
                                text: root.vm.trashSummary
                                textFormat: Text.PlainText
                                font.family: Theme.uiFontFamily
                                font.pixelSize: Theme.fontCaption
                                color: Theme.textSecondary
                                elide: Text.ElideRight
                            }
                        }
                        SecondaryGlassButton {
                            objectName: "trashCardButton"
                            // An unreadable Trash offers "Grant" only where a pane grants access.
                            visible: root.vm.trashAccessible || root.vm.canGrantAccess
                            text: Texts.language === "" ? "" : Texts.t(root.vm.trashAccessible ? "mb.empty" : "mb.grant")
                            font.pixelSize: 11
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 3
                            bottomPadding: 3
                            enabled: !root.vm.trashAccessible || (root.vm.trashItems > 0 && !root.vm.isEmptying)
                            onClicked: root.vm.trashAccessible ? root.vm.askToEmptyTrash() : root.vm.openFullDiskAccess()
                        }
                    }
                }
            }
        }

        // 6. Footer.
        ColumnLayout {
            objectName: "footer"
            Layout.fillWidth: true
            spacing: 6
            Text {
                objectName: "feedback"
                Layout.fillWidth: true
                visible: root.vm.feedback !== ""
                text: root.vm.feedback
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Medium
                color: root.vm.feedbackKind === "success" ? Theme.systemGreen
                     : root.vm.feedbackKind === "failure" ? Theme.systemOrange : Theme.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.withOpacity(Theme.textPrimary, 0.08)
            }
            // The open button takes what the symbol buttons leave: its name whole where
            // it fits (German's too), over two lines where it must, never past the edge.
            RowLayout {
                objectName: "footerRow"
                Layout.fillWidth: true
                spacing: 6
                AbstractButton {
                    objectName: "logoButton"
                    implicitWidth: 22
                    implicitHeight: 22
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: Texts.language === "" ? "" : Texts.t("mb.open.help")
                    Accessible.name: root.vm.openLabel
                    Accessible.description: ToolTip.text
                    contentItem: AppLogo { size: 22 }
                    background: null
                    onClicked: root.vm.openModule("Home")
                }
                // The product's full name alone says little: the line under it says that
                // what opens is the main window.
                ColumnLayout {
                    // Tight, so that the two lines take no more height than the buttons.
                    spacing: -2
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    Layout.minimumWidth: 60
                    MenuBarTextButton {
                        id: openButton
                        objectName: "openButton"
                        text: root.vm.openLabel
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: Texts.language === "" ? "" : Texts.t("mb.open.help")
                        Accessible.description: ToolTip.text
                        pixelSize: 13
                        tint: Theme.textPrimary
                        wraps: true
                        Layout.fillWidth: true
                        onClicked: root.vm.openModule("Home")
                    }
                    Text {
                        objectName: "openCaption"
                        text: Texts.language === "" ? "" : Texts.t("mb.open.caption")
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        TapHandler { onTapped: openButton.clicked() }
                    }
                }
                MenuBarFooterButton {
                    objectName: "pinButton"
                    symbol: root.vm.pinned ? "pin.fill" : "pin"
                    active: root.vm.pinned
                    help: Texts.language === "" ? "" : Texts.t(root.vm.pinned ? "mb.unpin" : "mb.pin")
                    onClicked: root.vm.togglePinned()
                }
                MenuBarFooterButton {
                    objectName: "heightButton"
                    symbol: root.compact ? "rectangle.expand.vertical" : "rectangle.compress.vertical"
                    help: Texts.language === "" ? "" : Texts.t(root.compact ? "mb.expand" : "mb.compact")
                    onClicked: root.vm.toggleCompact()
                }
                Item { Layout.fillWidth: true }
                MenuBarFooterButton {
                    objectName: "askButton"
                    symbol: "sparkles"
                    help: Texts.language === "" ? "" : Texts.t("mb.ask", ["Zelvie"])
                    onClicked: root.vm.openModule("Zelvie")
                }
                MenuBarFooterButton {
                    objectName: "emptyTrashButton"
                    symbol: "trash"
                    help: Texts.language === "" ? "" : Texts.t("mb.emptyTrash")
                    enabled: !root.vm.isEmptying
                    onClicked: root.vm.askToEmptyTrash()
                }
                MenuBarFooterButton {
                    objectName: "settingsButton"
                    symbol: "gearshape"
                    help: Texts.language === "" ? "" : Texts.t("common.Settings")
                    onClicked: root.vm.openSettings()
                }
                MenuBarFooterButton {
                    objectName: "quitButton"
                    symbol: "power"
                    help: Texts.language === "" ? "" : Texts.t("mb.quit")
                    onClicked: root.vm.quit()
                }
            }
        }
    }

    EmptyTrashAlert {
        objectName: "emptyTrashConfirm"
        anchors.fill: parent
        confirmation: root.vm.emptyTrashConfirmation
    }
}
