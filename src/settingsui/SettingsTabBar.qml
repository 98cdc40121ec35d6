import QtQuick
import Brinmoor

// The settings window's tab bar: one button per tab, its symbol above its label, the
// selected one on a soft highlight. A click selects the tab in `vm`.
Row {
    id: root
    required property SettingsViewModel vm
    property var tabs: []
    spacing: 2

    Repeater {
        model: root.tabs
        delegate: Item {
            id: tab
            required property string modelData
            readonly property bool selected: root.vm.selectedTab === modelData
            objectName: "tab_" + modelData
            width: Math.max(64, label.implicitWidth + 16)
            height: 50

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: tab.selected ? Theme.withOpacity(Theme.brandAccent, Theme.dark ? 0.22 : 0.16)
                                    : (mouse.containsMouse ? Theme.controlFill : "transparent")
            }
            Column {
                anchors.centerIn: parent
                spacing: 3
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: root.vm.tabSymbol(tab.modelData)
                    size: 19
                    color: tab.selected ? Theme.brandAccent : Theme.textSecondary
                }
                Text {
                    id: label
                    objectName: "tabLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.vm.tabLabel(tab.modelData)
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption + 1
                    font.weight: tab.selected ? Font.DemiBold : Font.Normal
                    color: tab.selected ? Theme.textPrimary : Theme.textSecondary
                }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.vm.selectedTab = tab.modelData
            }
            Accessible.role: Accessible.PageTab
            Accessible.name: label.text
            Accessible.selected: selected
        }
    }
}
