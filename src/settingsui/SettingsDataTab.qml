import QtQuick
import QtQuick.Dialogs
import Brinmoor

// The Data tab: the local history log, the undo of the last move to the Trash, the
// export of the user's data and deleting all local data. The two confirmations stand
// over the whole window (SettingsView).
SettingsForm {
    id: root
    required property SettingsViewModel vm
    readonly property AppSettings app: AppSettings

    AIFormSection {
        objectName: "historySection"
        title: Texts.t("settings.data.history")
        SettingsSwitchRow {
            objectName: "keepLogSwitch"
            label: Texts.t("settings.data.keepLog")
            checked: root.app.saveHistory
            onToggled: (on) => root.app.saveHistory = on
        }
        SettingsLabeledRow {
            objectName: "logSize"
            label: Texts.t("settings.data.logSize")
            value: root.vm.logSize
        }
        SettingsNote { text: Texts.t("settings.data.historyCaption") }
        SecondaryGlassButton {
            objectName: "deleteHistory"
            text: Texts.t("settings.data.deleteHistory")
            onClicked: root.vm.confirmDeleteHistory = true
        }
    }

    AIFormSection {
        objectName: "undoSection"
        title: Texts.t("undo.section")
        SettingsNote {
            objectName: "undoNone"
            visible: !root.vm.hasUndo
            text: Texts.t("undo.none")
        }
        Item {
            objectName: "undoOperation"
            visible: root.vm.hasUndo
            width: parent.width
            height: Math.max(undoTexts.implicitHeight, undoButton.implicitHeight)
            Column {
                id: undoTexts
                anchors.left: parent.left
                anchors.right: undoButton.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "undoLabel"
                    width: parent.width
                    text: root.vm.undoLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textPrimary
                }
                SettingsNote { objectName: "undoSummary"; text: root.vm.undoSummary }
            }
            SecondaryGlassButton {
                id: undoButton
                objectName: "undoButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("undo.button")
                symbol: "arrow.uturn.backward"
                enabled: !TrashUndo.undoing
                onClicked: root.vm.undoLast()
            }
        }
        SettingsNote {
            objectName: "undoMessage"
            visible: TrashUndo.message !== ""
            secondary: true
            text: TrashUndo.message
        }
    }

    AIFormSection {
        objectName: "exportSection"
        title: Texts.t("settings.data.export")
        SecondaryGlassButton {
            objectName: "exportButton"
            text: Texts.t("settings.data.exportButton")
            symbol: "square.and.arrow.up"
            onClicked: saveDialog.open()
        }
        SettingsNote { text: Texts.t("settings.data.exportCaption") }
        Text {
            objectName: "exportError"
            visible: root.vm.exportError !== ""
            width: parent.width
            text: root.vm.exportError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontCaption2
            color: Theme.systemOrange
        }
    }

    AIFormSection {
        objectName: "resetSection"
        title: Texts.t("settings.data.reset")
        SecondaryGlassButton {
            objectName: "deleteAll"
            text: Texts.t("settings.data.deleteAll")
            symbol: "trash"
            contentItem: ButtonLabel {
                text: Texts.t("settings.data.deleteAll")
                symbol: "trash"
                font: parent.font
                color: Theme.systemRed
                spacing: 5
            }
            onClicked: root.vm.confirmResetAll = true
        }
        SettingsNote { text: Texts.t("settings.data.deleteAllCaption") }
        Text {
            objectName: "resetFailure"
            visible: root.vm.resetFailure !== ""
            width: parent.width
            text: root.vm.resetFailure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontCaption2
            color: Theme.systemOrange
        }
    }

    // The desktop's save dialog, proposing "Brinmoor-Export.json".
    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        // Qt's own dialog keeps "Open" on its button in every mode unless told otherwise.
        acceptLabel: Texts.language === "" ? "" : Texts.t("settings.data.save")
        nameFilters: ["JSON (*.json)"]
        defaultSuffix: "json"
        selectedFile: root.vm.proposedExportFile()
        onAccepted: root.vm.exportTo(selectedFile)
    }
}
