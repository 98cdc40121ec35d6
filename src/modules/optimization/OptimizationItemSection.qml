import QtQuick
import QtQuick.Layouts
import Brinmoor

// One card of rows: header with count, subtitle, the rows (or "Nothing found.") and,
// for the sections the desktop manages, the button that opens the autostart folder.
BrinmoorCard {
    id: root
    property OptimizationViewModel vm
    property string title: ""
    property string subtitle: ""
    property string symbol: ""
    property var items: []
    property bool opensSettings: false
    property bool canDisable: false

    Column {
        width: root.width
        OptimizationSectionHeader {
            x: 14
            width: parent.width - 28
            topPadding: 12
            bottomPadding: 2
            symbol: root.symbol
            title: root.title
            count: root.items.length
        }
        Text {
            x: 14
            width: parent.width - 28
            bottomPadding: 6
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Text {
            objectName: "empty"
            visible: root.items.length === 0
            x: 14
            width: parent.width - 28
            topPadding: 14
            bottomPadding: 14
            text: Texts.t("opt.empty")
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Repeater {
            model: root.items
            delegate: OptimizationItemRow {
                required property var modelData
                width: root.width
                item: modelData
                opensSettings: root.opensSettings
                canDisable: root.canDisable
                busy: root.vm ? root.vm.busyIds.indexOf(modelData.id) >= 0 : false
                onTapped: {
                    if (root.opensSettings) root.vm.openLoginItemsSettings()
                    else if (modelData.hasPath) root.vm.reveal(modelData.path)
                }
                onRevealRequested: root.vm.reveal(modelData.path)
                onDisableRequested: root.vm.disable(modelData.id)
            }
        }
        AbstractButtonRow {
            visible: root.opensSettings
            onClicked: root.vm.openLoginItemsSettings()
        }
    }

    component AbstractButtonRow: Item {
        id: manage
        signal clicked()
        objectName: "manageButton"
        width: parent.width
        height: visible ? manageLabel.implicitHeight + 28 : 0
        ButtonLabel {
            id: manageLabel
            x: 14
            y: 14
            text: Texts.t("opt.action.manageSettings")
            symbol: "gearshape"
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.brandAccent
            spacing: 4
            TapHandler { onTapped: manage.clicked() }
        }
    }
}
