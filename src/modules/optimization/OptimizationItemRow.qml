import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// One row of a section: the status mark, name and detail cut in the middle, and the
// trailing controls; a divider follows every row, the last included. A tap anywhere
// runs the row's action; a button runs only its own.
Item {
    id: root
    property var item: ({})
    property bool opensSettings: false
    property bool canDisable: false
    property bool busy: false

    signal tapped()
    signal revealRequested()
    signal disableRequested()

    implicitHeight: row.implicitHeight + 16 + divider.height
    implicitWidth: 300

    TapHandler { onTapped: root.tapped() }

    RowLayout {
        id: row
        x: 14
        y: 8
        width: parent.width - 28
        spacing: 10

        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            SymbolIcon {
                anchors.centerIn: parent
                visible: root.item.state === "none"
                name: "gearshape"
                size: 12
                color: Theme.textSecondary
            }
            Rectangle {
                objectName: "stateDot"
                anchors.centerIn: parent
                visible: root.item.state !== "none"
                width: 8; height: 8; radius: 4
                color: root.item.state === "on" ? Theme.systemGreen : Theme.systemOrange
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "name"
                width: parent.width
                text: root.item.name || ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                text: root.item.detail || ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        SymbolIcon {
            visible: root.opensSettings
            name: "gearshape"
            size: Theme.fontCaption + 1
            color: Theme.textSecondary
            HoverHandler { id: manageHover }
            ToolTip.visible: manageHover.hovered
            ToolTip.text: Texts.t("opt.help.manage")
        }
        AbstractButton {
            objectName: "revealButton"
            visible: !root.opensSettings && root.item.hasPath === true
            implicitWidth: 20; implicitHeight: 20
            contentItem: SymbolIcon { name: "magnifyingglass.circle"; size: 16; color: Theme.textSecondary }
            onClicked: root.revealRequested()
            ToolTip.visible: hovered
            ToolTip.text: Texts.t("opt.help.reveal")
        }
        AbstractButton {
            objectName: "disableButton"
            visible: root.canDisable && root.item.hasPath === true
            enabled: !root.busy
            opacity: enabled ? 1 : 0.4
            implicitWidth: 20; implicitHeight: 20
            contentItem: SymbolIcon { name: "pause.circle"; size: 16; color: Theme.textSecondary }
            onClicked: root.disableRequested()
            ToolTip.visible: hovered
            ToolTip.text: Texts.t("opt.help.disableAgent")
        }
    }
    Rectangle {
        id: divider
        objectName: "divider"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.separatorColor
    }
}
