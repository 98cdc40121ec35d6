import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// "Top Consumers": the busiest processes by CPU or by memory, each with a Quit
// button where quitting is allowed. Quitting asks first (the panel shows the
// question: see MonitorDetailView).
ColumnLayout {
    id: root

    property MonitorDetailViewModel vm
    readonly property TopProcessList list: vm ? vm.processes : null

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            text: (Texts.language === "" ? "" : Texts.t("md.top"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Item { Layout.fillWidth: true }
        GlassTabBar {
            objectName: "processSort"
            items: ["cpu", "memory"]
            selection: root.vm ? root.vm.processSort : ""
            title: function (item) {
                return item === "cpu" ? "CPU" : (Texts.language === "" ? "" : Texts.t("md.monitor.memory"))
            }
            onActivated: item => root.vm.processSort = item
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            text: (Texts.language === "" ? "" : Texts.t("md.process"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
        Item { Layout.fillWidth: true }
        Text {
            text: (Texts.language === "" ? "" : Texts.t("md.usage"))
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
    }
    Repeater {
        objectName: "processRows"
        model: root.list ? root.list.rows : null
        delegate: RowLayout {
            id: row
            required property var model
            objectName: "process_" + model.key
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            spacing: 8
            Text {
                objectName: "processName"
                Layout.fillWidth: true
                text: row.model.name
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: 12
                color: Theme.textPrimary
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
            Text {
                objectName: "processUsage"
                text: row.model.usage
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            AbstractButton {
                id: quitButton
                objectName: "quitButton"
                visible: row.model.canQuit
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                contentItem: Text {
                    text: (Texts.language === "" ? "" : Texts.t("md.quit"))
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.brandAccent
                    opacity: quitButton.pressed ? 0.55 : 1.0
                }
                background: Item {}
                Accessible.name: row.model.quitHelp
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: row.model.quitHelp
                onClicked: root.list.requestQuit(row.model.pid)
            }
        }
    }
}
