import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// One monitor in depth: title and volume menu, the ring gauge with its legend, the
// processor history and how the levels are judged, in a scroll area.
Item {
    id: root

    property string monitor: ""
    property MonitorDetailViewModel vm: ownModel

    function colorNamed(name) { return DetailPalette.color(name) }
    function has(section) { return root.vm.sections.indexOf(section) >= 0 }

    MonitorDetailViewModel {
        id: ownModel
        monitor: root.monitor
    }
    Component.onCompleted: root.vm.appear()
    Component.onDestruction: root.vm.disappear()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 14

            // Header.
            RowLayout {
                objectName: "detailHeader"
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        objectName: "detailTitle"
                        Layout.fillWidth: true
                        text: root.vm.title
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 22
                        font.bold: true
                        color: Theme.textPrimary
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "detailSubtitle"
                        Layout.fillWidth: true
                        text: root.vm.figures.subtitle
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                        elide: Text.ElideRight
                    }
                }
                // The volume menu, drawn in the panel's own colours (the style's default
                // is a light box in either appearance).
                ComboBox {
                    id: volumeMenu
                    objectName: "volumeMenu"
                    visible: root.vm.monitor === "storage"
                    Layout.preferredWidth: 160
                    implicitHeight: 26
                    font.pixelSize: 11
                    font.family: Theme.uiFontFamily
                    model: root.vm.volumeNames
                    currentIndex: root.vm.volumeNames.indexOf(root.vm.storageVolume)
                    onActivated: index => root.vm.storageVolume = root.vm.volumeNames[index]
                    contentItem: Text {
                        leftPadding: 8
                        rightPadding: volumeMenu.indicator.width + 6
                        text: volumeMenu.displayText
                        textFormat: Text.PlainText
                        font: volumeMenu.font
                        color: Theme.textPrimary
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    indicator: SymbolIcon {
                        x: volumeMenu.width - width - 8
                        y: (volumeMenu.height - height) / 2
                        name: "chevron.down"
                        size: 12
                        color: Theme.textSecondary
                    }
                    background: Rectangle {
                        radius: 6
                        color: Theme.controlFill
                        border.width: 1
                        border.color: Theme.controlBorder
                    }
                    delegate: ItemDelegate {
                        id: volumeRow
                        required property int index
                        required property var modelData
                        width: volumeMenu.width
                        highlighted: volumeMenu.highlightedIndex === index
                        contentItem: Text {
                            text: volumeRow.modelData
                            textFormat: Text.PlainText
                            font: volumeMenu.font
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                        }
                        background: Rectangle {
                            color: volumeRow.highlighted ? Theme.withOpacity(Theme.brandAccent, 0.25) : "transparent"
                        }
                    }
                    popup.background: Rectangle {
                        radius: 6
                        color: Theme.popupColor
                        border.width: 1
                        border.color: Theme.controlBorder
                    }
                }
            }

            // Hero row: the gauge and its legend.
            RowLayout {
                objectName: "heroRow"
                visible: root.has("hero")
                Layout.fillWidth: true
                spacing: 18
                RingGauge {
                    objectName: "heroGauge"
                    Layout.preferredWidth: 152
                    Layout.preferredHeight: 152
                    Layout.margins: 7
                    fraction: root.vm.gaugeFraction
                    center: root.vm.gaugeCenter
                    caption: root.vm.gaugeCaption
                    tint: root.colorNamed(root.vm.gaugeTint)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 11
                    Text {
                        objectName: "legendFallback"
                        visible: root.vm.legendFallback !== ""
                        text: root.vm.legendFallback
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textSecondary
                    }
                    Repeater {
                        objectName: "legendRepeater"
                        model: root.vm.legendRows
                        delegate: DetailLegendRow {
                            required property var model
                            objectName: "legend_" + model.key
                            Layout.fillWidth: true
                            dotColor: root.colorNamed(model.color)
                            label: model.label
                            value: model.value
                        }
                    }
                }
            }

            // The processor's recent load.
            Rectangle {
                objectName: "cpuSparkline"
                visible: root.has("cpuSparkline")
                Layout.fillWidth: true
                implicitHeight: 72 + 20
                radius: 10
                color: Theme.withOpacity(Theme.textPrimary, 0.05)
                SparklineView {
                    anchors.fill: parent
                    anchors.margins: 10
                    values: root.vm.cpuHistory
                    tint: Theme.systemOrange
                    maxValue: 1.0
                }
            }

            NetworkSection {
                objectName: "networkSection"
                visible: root.has("network")
                Layout.fillWidth: true
                vm: root.vm
            }

            DetailInfoGrid {
                objectName: "infoGrid"
                visible: root.has("grid")
                Layout.fillWidth: true
                tiles: root.vm.figures.infoTiles
            }

            DetailVitalsSection {
                objectName: "vitalsSection"
                visible: root.has("vitals")
                Layout.fillWidth: true
                items: root.vm.figures.vitals
            }

            Loader {
                objectName: "fanSection"
                active: root.has("fans")
                visible: active
                Layout.fillWidth: true
                sourceComponent: DetailFanPanel {}
            }

            Text {
                objectName: "healthExplanation"
                visible: root.vm.explanation !== ""
                Layout.fillWidth: true
                text: root.vm.explanation
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
                wrapMode: Text.Wrap
            }

            Loader {
                objectName: "devicesSection"
                active: root.has("devices")
                visible: active
                Layout.fillWidth: true
                sourceComponent: DetailDevicesSection {}
            }

            BluetoothPanel {
                objectName: "bluetoothPanel"
                visible: root.has("devices")
                Layout.fillWidth: true
                vm: root.vm.bluetooth
            }

            TopProcessesView {
                objectName: "topProcesses"
                visible: root.has("processes") && root.vm.processes.rows.count > 0
                Layout.fillWidth: true
                Layout.topMargin: 2
                vm: root.vm
            }
        }
    }

    // Quitting a process asks first.
    ModalAlert {
        objectName: "quitConfirm"
        anchors.fill: parent
        visible: root.vm.processes.confirming
        title: root.vm.processes.confirmTitle
        message: root.vm.processes.confirmMessage
        buttons: [
            { "text": (Texts.language === "" ? "" : Texts.t("md.quit")), "role": "destructive", "action": "quit" },
            { "text": (Texts.language === "" ? "" : Texts.t("common.Cancel")), "role": "cancel", "action": "cancel" }
        ]
        onChosen: action => action === "quit" ? root.vm.processes.confirmQuit() : root.vm.processes.cancelQuit()
    }
}
