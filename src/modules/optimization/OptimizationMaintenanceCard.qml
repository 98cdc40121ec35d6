import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// The first card of the results: one row per maintenance task with its Run button (a
// spinner while it runs) and its last result.
BrinmoorCard {
    id: root
    property OptimizationViewModel vm

    Column {
        width: root.width

        Column {
            x: 14
            width: parent.width - 28
            topPadding: 12
            bottomPadding: 6
            spacing: 4
            Row {
                spacing: 8
                SymbolIcon { name: "wrench.and.screwdriver"; size: Theme.fontHeadline; color: Theme.brandAccent }
                Text {
                    objectName: "cardTitle"
                    text: Texts.language === "" ? "" : Texts.t("opt.maint.title")
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
            }
            Text {
                text: Texts.language === "" ? "" : Texts.t("opt.maint.subtitle")
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }

        Repeater {
            model: root.vm ? root.vm.maintenanceTasks : []
            delegate: Item {
                id: taskRow
                required property var modelData
                readonly property string taskId: modelData.id
                readonly property bool running: root.vm.runningTask === taskId
                readonly property var results: root.vm.taskResults
                readonly property bool hasResult: results[taskId] !== undefined && !running
                // A task this system cannot run: its button is disabled and a line says why.
                readonly property var unavailableReason: root.vm.unavailableTasks[taskId]
                readonly property bool unavailable: unavailableReason !== undefined
                readonly property bool last: taskId === "maintenanceScripts"
                objectName: "row-" + taskId
                width: root.width
                implicitHeight: line.implicitHeight + 20 + (last ? 0 : 1)
                height: implicitHeight

                RowLayout {
                    id: line
                    x: 14
                    y: 10
                    width: parent.width - 28
                    spacing: 12

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: 9
                        opacity: 0.9
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.brandAccent }
                            GradientStop { position: 1; color: Theme.brandPurple }
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: taskRow.modelData.icon
                            size: 15
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        Layout.maximumWidth: 520
                        spacing: 3
                        Row {
                            spacing: 5
                            OptimizationLockMark {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: taskRow.modelData.requiresAdmin
                            }
                            Text {
                                objectName: "taskName"
                                anchors.verticalCenter: parent.verticalCenter
                                text: Texts.t("maint." + taskRow.taskId + ".name")
                                textFormat: Text.PlainText
                                font.family: Theme.uiFontFamily
                                font.pixelSize: Theme.fontBody
                                font.weight: Font.Medium
                                color: Theme.textPrimary
                            }
                        }
                        Text {
                            width: parent.width
                            text: Texts.t("maint." + taskRow.taskId + ".detail")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                        Text {
                            objectName: "unavailableReason"
                            visible: taskRow.unavailable
                            width: parent.width
                            topPadding: 2
                            text: taskRow.unavailable ? taskRow.unavailableReason : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textTertiary
                        }
                        OptimizationStatusLine {
                            objectName: "result"
                            visible: taskRow.hasResult
                            width: parent.width
                            topPadding: 2
                            text: taskRow.hasResult ? taskRow.results[taskRow.taskId] : ""
                            failed: root.vm.failedTasks.indexOf(taskRow.taskId) >= 0
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Item {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: runButton.implicitWidth
                        Layout.preferredHeight: runButton.implicitHeight
                        Item {
                            id: spinner
                            objectName: "spinner"
                            anchors.centerIn: parent
                            visible: taskRow.running
                            width: 16; height: 16
                            // Eight dots fading round the circle, turning while the task runs.
                            Repeater {
                                model: 8
                                delegate: Rectangle {
                                    required property int index
                                    width: 3; height: 3; radius: 1.5
                                    color: Theme.textSecondary
                                    opacity: 0.25 + 0.75 * index / 7
                                    x: spinner.width / 2 - 1.5 + 6 * Math.cos(index * Math.PI / 4)
                                    y: spinner.height / 2 - 1.5 + 6 * Math.sin(index * Math.PI / 4)
                                }
                            }
                            RotationAnimator on rotation {
                                running: spinner.visible
                                from: 0; to: 360
                                duration: 1000
                                loops: Animation.Infinite
                            }
                        }
                        SecondaryGlassButton {
                            id: runButton
                            objectName: "runButton"
                            visible: !taskRow.running
                            enabled: !taskRow.unavailable
                            text: Texts.t("opt.action.run")
                            font.pixelSize: Theme.fontCaption + 1
                            contentItem: ButtonLabel {
                                text: runButton.text
                                font: runButton.font
                                color: Theme.brandAccent
                            }
                            onClicked: root.vm.runTask(taskRow.taskId)
                        }
                    }
                }
                Rectangle {
                    objectName: "divider"
                    visible: !taskRow.last
                    anchors.bottom: parent.bottom
                    x: 62
                    width: parent.width - 62
                    height: 1
                    color: Theme.separatorColor
                }
            }
        }

        Text {
            x: 14
            width: parent.width - 28
            topPadding: 10
            bottomPadding: 10
            text: Texts.t("opt.note.password")
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
    }
}
