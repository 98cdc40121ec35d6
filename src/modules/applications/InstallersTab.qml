import QtQuick
import QtQuick.Controls
import Brinmoor

// The Installers tab: the installers left in Downloads, largest first, each with its
// own Show and Move to Trash buttons; Delete All asks first.
Item {
    id: root
    required property UninstallerViewModel vm
    signal deleteAllRequested()

    readonly property var installers: vm.installers
    readonly property real total: installers.reduce((sum, item) => sum + item.sizeBytes, 0)

    Item {
        id: headerRow
        x: 24; y: 8
        width: root.width - 48
        height: 34
        Text {
            objectName: "installerSummary"
            anchors.verticalCenter: parent.verticalCenter
            text: root.installers.length > 0 ? root.installers.length + " \u00d7 \u00b7 " + Texts.bytes(root.total)
                                             : Texts.t("apps.empty.installersShort")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
        ProminentGlassButton {
            objectName: "deleteAll"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            enabled: root.installers.length > 0
            tint: Theme.systemRed
            symbol: "trash"
            text: Texts.t("action.deleteAll")
            onClicked: root.deleteAllRequested()
        }
    }
    AppsEmptyState {
        objectName: "noInstallers"
        anchors.top: headerRow.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: root.installers.length === 0
        icon: "shippingbox"
        message: Texts.t("apps.empty.installers")
    }
    ListView {
        id: list
        objectName: "installerList"
        anchors.top: headerRow.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        x: 24
        width: root.width - 48
        visible: root.installers.length > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.installers
        delegate: Item {
            id: row
            required property var modelData
            objectName: "installerRow"
            width: list.width
            height: 58
            Rectangle { anchors.fill: parent; color: Theme.withOpacity(Theme.cardTint, 0.5) }
            SymbolIcon {
                id: symbol
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "shippingbox"
                size: 18
                color: Theme.systemIndigo
            }
            Column {
                anchors.left: symbol.right
                anchors.leftMargin: 12
                anchors.right: size.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: Texts.oneLine(row.modelData.name)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    text: Texts.oneLine(row.modelData.path)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textTertiary
                }
            }
            Text {
                id: size
                anchors.right: reveal.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.sizeText
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            RowIconButton {
                id: reveal
                anchors.right: trash.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                symbol: "magnifyingglass.circle"
                help: Texts.t("action.revealInFinder")
                onClicked: root.vm.revealPath(row.modelData.path)
            }
            RowIconButton {
                id: trash
                objectName: "trashInstaller"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                symbol: "trash"
                help: Texts.t("action.moveToTrash")
                onClicked: root.vm.trashInstaller(row.modelData.id)
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separatorColor }
        }
    }
}
