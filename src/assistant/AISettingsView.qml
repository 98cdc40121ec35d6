import QtQuick
import QtQuick.Controls
import Brinmoor

// The assistant settings form: every control edits the shared assistant settings at
// once; Done only closes the window. The form's own state (the fetched model list, the
// fetch and its error) lives in `vm`.
Item {
    id: root
    required property AISettingsViewModel vm
    readonly property AISettings settings: AISettings
    readonly property bool formEnabled: settings.aiEnabled

    signal closeRequested()

    implicitWidth: 720
    implicitHeight: 720
    ModuleTint.color: Theme.brandAccent

    // The panel: material, then a black veil, clipped to its shape, with a faint rim.
    Rectangle {
        id: panel
        anchors.fill: parent
        radius: 22
        color: Theme.cardMaterial
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.16)
        }
    }

    Column {
        id: layout
        x: 22
        y: 22
        width: parent.width - 44
        height: parent.height - 44
        spacing: 16

        Text {
            objectName: "title"
            text: Texts.t("ai.settings.title")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontTitle2
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            text: Texts.t("ai.settings.subtitle")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }

        Flickable {
            id: flick
            objectName: "form"
            width: parent.width
            height: layout.height - y - keyNote.height - bottomBar.height - 2 * layout.spacing
            contentHeight: form.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: form
                width: flick.width - 12
                spacing: 14

                AIFormSection {
                    // The switch stays usable while the assistant is off, so it can be turned on here.
                    AIFormRow {
                        label: Texts.t("ai.enable")
                        controlWidth: 40
                        AIFormSwitch {
                            objectName: "enableSwitch"
                            anchors.right: parent.right
                            checked: root.settings.aiEnabled
                            onToggled: root.settings.aiEnabled = checked
                        }
                    }
                    AIFormRow {
                        label: Texts.t("ai.provider")
                        enabled: root.formEnabled
                        AIFormPicker {
                            objectName: "providerPicker"
                            model: root.vm.providerNames
                            currentIndex: root.vm.providerIndex
                            // Only a choice of the user applies the provider's defaults.
                            onActivated: (index) => root.vm.pickProvider(index)
                        }
                    }
                }

                AIFormSection {
                    objectName: "providersSection"
                    title: Texts.t("ai.providers.section")
                    enabled: root.formEnabled
                    Grid {
                        columns: 2
                        rowSpacing: 6
                        columnSpacing: 12
                        width: parent.width
                        Repeater {
                            model: root.vm.providerNames
                            Row {
                                required property int index
                                required property string modelData
                                readonly property bool selected: index === root.vm.providerIndex
                                width: (form.width - 28 - 12) / 2
                                spacing: 5
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: parent.selected ? "checkmark.circle.fill" : "circle"
                                    size: 11
                                    color: parent.selected ? Theme.systemGreen : Theme.textSecondary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 16
                                    text: parent.modelData
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: Math.round(Theme.fontCaption * 0.8)
                                    font.pixelSize: Theme.fontCaption
                                    color: Theme.textPrimary
                                }
                            }
                        }
                    }
                }

                // The connection of every provider but the on-device model.
                AIFormSection {
                    objectName: "connectionSection"
                    visible: !root.vm.onDevice
                    enabled: root.formEnabled
                    AIFormRow {
                        objectName: "keyRow"
                        visible: root.vm.keyFieldShown
                        label: qsTr("API key")
                        AIFormTextField {
                            objectName: "keyField"
                            echoMode: TextInput.Password
                            text: root.settings.apiKey
                            onTextEdited: root.settings.apiKey = text
                        }
                    }
                    Row {
                        objectName: "noKeyLabel"
                        visible: !root.vm.keyFieldShown
                        spacing: 5
                        SymbolIcon { name: "checkmark.circle"; size: 12; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: Texts.t("ai.noKey")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                    AIFormRow {
                        label: Texts.t("ai.baseURL")
                        AIFormTextField {
                            objectName: "baseURLField"
                            text: root.settings.baseURL
                            onTextEdited: root.settings.baseURL = text
                        }
                    }
                    AIFormRow {
                        label: Texts.t("ai.model")
                        Row {
                            width: parent.width
                            spacing: 8
                            AIFormTextField {
                                objectName: "modelField"
                                width: parent.width - fetchButton.width - 8
                                text: root.settings.model
                                onTextEdited: root.settings.model = text
                            }
                            AbstractButton {
                                id: fetchButton
                                objectName: "fetchButton"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 24; height: 24
                                enabled: !root.vm.fetching
                                contentItem: Item {
                                    SymbolIcon {
                                        anchors.centerIn: parent
                                        visible: !root.vm.fetching
                                        name: "arrow.triangle.2.circlepath"
                                        size: 17
                                        color: Theme.brandAccent
                                    }
                                    BusyIndicator {
                                        objectName: "fetchSpinner"
                                        anchors.centerIn: parent
                                        width: 18; height: 18
                                        running: root.vm.fetching
                                        visible: root.vm.fetching
                                    }
                                }
                                background: null
                                onClicked: root.vm.fetchModels()
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Fetch the model list from the provider")
                            }
                        }
                    }
                    AIFormRow {
                        objectName: "modelPickerRow"
                        visible: root.vm.modelPickerShown
                        label: Texts.t("ai.model")
                        AIFormPicker {
                            objectName: "modelPicker"
                            model: root.vm.models
                            currentIndex: root.vm.modelIndex
                            onActivated: (index) => root.vm.pickModel(index)
                        }
                    }
                    Text {
                        objectName: "fetchError"
                        visible: root.vm.hasFetchError
                        width: parent.width
                        text: root.vm.fetchError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.systemOrange
                    }
                    AIFormRow {
                        label: Texts.t("ai.currency")
                        AIFormTextField {
                            objectName: "currencyField"
                            text: root.settings.currency
                            onTextEdited: root.settings.currency = text
                        }
                    }
                    Repeater {
                        model: [
                            { "which": "inputMiss", "key": "ai.price.inputMiss" },
                            { "which": "inputHit", "key": "ai.price.inputHit" },
                            { "which": "output", "key": "ai.price.output" }
                        ]
                        AIFormRow {
                            id: priceRow
                            required property var modelData
                            label: Texts.t(modelData.key)
                            AIFormTextField {
                                objectName: "price." + priceRow.modelData.which
                                text: root.vm.prices[priceRow.modelData.which]
                                // Text that is no number is not stored; the field then shows
                                // the stored price again.
                                onEditingFinished: {
                                    root.vm.setPriceText(priceRow.modelData.which, text)
                                    text = Qt.binding(() => root.vm.prices[priceRow.modelData.which])
                                }
                            }
                        }
                    }
                    SecondaryGlassButton {
                        objectName: "typicalButton"
                        text: root.vm.typicalLabel
                        onClicked: root.vm.applyTypicalPrices()
                    }
                    Text {
                        text: Texts.t("ai.approx")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                    }
                    Item {
                        objectName: "usageRow"
                        width: parent.width
                        height: usage.implicitHeight
                        Text {
                            id: usage
                            objectName: "usageLine"
                            text: root.vm.usageLine
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                        Text {
                            objectName: "costLine"
                            anchors.right: parent.right
                            text: root.vm.costLine
                            textFormat: Text.PlainText
                            font.family: Theme.digitsFontFamily
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                }

                // The on-device model.
                AIFormSection {
                    objectName: "onDeviceSection"
                    visible: root.vm.onDevice
                    enabled: root.formEnabled
                    Row {
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.vm.onDeviceReady ? "checkmark.circle" : "exclamationmark.triangle"
                            size: 14
                            color: root.vm.onDeviceReady ? Theme.systemGreen : Theme.systemOrange
                        }
                        Text {
                            objectName: "onDeviceStatus"
                            text: root.vm.onDeviceStatus
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCallout
                            color: root.vm.onDeviceReady ? Theme.systemGreen : Theme.systemOrange
                        }
                    }
                    Text {
                        width: parent.width
                        text: Texts.t("ai.onDevice.explanation")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                    }
                    Text {
                        text: Texts.t("ai.onDevice.noCost")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                    }
                    Column {
                        objectName: "energyRows"
                        visible: root.vm.energyShown
                        width: parent.width
                        spacing: 4
                        Text {
                            text: root.vm.lastEnergyLine
                            textFormat: Text.PlainText
                            font.family: Theme.digitsFontFamily
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textSecondary
                        }
                        Text {
                            text: Texts.t("ai.onDevice.energyNote")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textTertiary
                        }
                        Text {
                            visible: root.vm.energyTotalsShown
                            text: root.vm.energyTotalsLine
                            textFormat: Text.PlainText
                            font.family: Theme.digitsFontFamily
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textTertiary
                        }
                    }
                }

                AIFormSection {
                    title: Texts.t("ai.tiers.section")
                    enabled: root.formEnabled
                    Repeater {
                        model: root.vm.onDeviceOffered ? ["onDevice", "local", "cloud"] : ["local", "cloud"]
                        Column {
                            required property string modelData
                            width: parent.width
                            spacing: 2
                            topPadding: 2
                            bottomPadding: 2
                            Text {
                                text: Texts.t("ai.tiers." + parent.modelData + ".title")
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontCallout
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Text {
                                width: parent.width
                                text: Texts.t("ai.tiers." + parent.modelData + ".body")
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Theme.fontCaption2
                                color: Theme.textSecondary
                            }
                        }
                    }
                    Text {
                        width: parent.width
                        text: Texts.t("ai.tiers.footnote")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                    }
                }

                AIFormSection {
                    objectName: "freeSection"
                    title: Texts.t("ai.free.section")
                    enabled: root.formEnabled
                    Text {
                        width: parent.width
                        text: Texts.t("ai.free.body")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                    }
                    Column {
                        objectName: "freeOnDevice"
                        visible: root.vm.onDeviceOffered
                        width: parent.width
                        spacing: 3
                        topPadding: 2
                        bottomPadding: 2
                        Item {
                            width: parent.width
                            height: Math.max(onDeviceName.implicitHeight, useOnDevice.visible ? useOnDevice.implicitHeight : 0)
                            Text {
                                id: onDeviceName
                                anchors.verticalCenter: parent.verticalCenter
                                text: Texts.language === "" ? "" : Texts.t("ai.tiers.onDevice.title")
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontCallout
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Row {
                                objectName: "onDeviceSelected"
                                visible: root.vm.onDevice
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                SymbolIcon { name: "checkmark.circle.fill"; size: 12; color: Theme.systemGreen; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: Texts.t("ai.onDevice.selected")
                                    textFormat: Text.PlainText
                                    font.pixelSize: Theme.fontCaption
                                    color: Theme.systemGreen
                                }
                            }
                            SecondaryGlassButton {
                                id: useOnDevice
                                objectName: "useOnDevice"
                                visible: root.vm.useOnDeviceShown
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                font.pixelSize: Theme.fontCaption
                                text: Texts.t("ai.onDevice.use")
                                onClicked: root.vm.useOnDevice()
                            }
                        }
                        Text {
                            objectName: "freeOnDeviceStatus"
                            text: root.vm.onDeviceStatus
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption2
                            color: root.vm.onDeviceReady ? Theme.systemGreen : Theme.systemOrange
                        }
                        Text {
                            width: parent.width
                            text: Texts.t("ai.onDevice.freeBody")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textSecondary
                        }
                    }
                    Repeater {
                        model: root.vm.keyPages
                        Column {
                            required property var modelData
                            width: parent.width
                            spacing: 2
                            topPadding: 2
                            bottomPadding: 2
                            Row {
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    font.pixelSize: Theme.fontCallout
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                AbstractButton {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: modelData.url !== ""
                                    contentItem: Text {
                                        text: Texts.t("ai.open")
                                        textFormat: Text.PlainText
                                        font.pixelSize: Theme.fontCaption
                                        font.underline: parent.hovered
                                        color: Theme.brandAccent
                                    }
                                    background: null
                                    onClicked: root.vm.openKeyPage(modelData.url)
                                }
                            }
                            Text {
                                width: parent.width
                                text: modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Theme.fontCaption2
                                color: Theme.textSecondary
                            }
                        }
                    }
                    Text {
                        width: parent.width
                        text: Texts.t("ai.privacy")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                    }
                }
            }
        }

        Text {
            id: keyNote
            width: parent.width
            text: Texts.t("ai.keyNote")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontCaption
            color: Theme.textTertiary
        }

        Item {
            id: bottomBar
            width: parent.width
            height: done.implicitHeight
            PrimaryActionButton {
                id: done
                objectName: "doneButton"
                anchors.right: parent.right
                text: Texts.t("common.Done")
                topPadding: 8
                bottomPadding: 8
                onClicked: root.closeRequested()
            }
        }
    }

    // The rim, drawn inside the panel's edge.
    Rectangle {
        anchors.fill: parent
        radius: 22
        color: "transparent"
        border.width: 0.7
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
}
