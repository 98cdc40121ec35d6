import QtQuick
import QtQuick.Controls
import Brinmoor

// The folders the module may clean, with their access badges; the buttons that grant
// further folders and drives and withdraw granted ones (none of them in demo mode);
// and the note on access.
Column {
    id: root
    required property FolderCleanerViewModel vm
    readonly property bool demo: vm.demoMode

    spacing: 9

    Item {
        width: parent.width
        height: Math.max(accessTitle.implicitHeight, addButtons.implicitHeight)
        Row {
            id: accessTitle
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "folder.badge.plus"
                size: 16
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("folders.access.title")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
        }
        Row {
            id: addButtons
            visible: !root.demo
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SecondaryGlassButton {
                objectName: "addFolder"
                text: Texts.t("folders.access.addFolder")
                font.pixelSize: Theme.fontCaption
                onClicked: root.vm.grantAccess("")
            }
            SecondaryGlassButton {
                objectName: "addDrive"
                text: Texts.t("folders.access.addDrive")
                font.pixelSize: Theme.fontCaption
                onClicked: root.vm.grantDrive()
            }
        }
    }

    Repeater {
        model: root.vm.folders
        delegate: Rectangle {
            id: folderRow
            required property var modelData
            objectName: "folder_" + modelData.id
            width: root.width
            height: folderColumn.implicitHeight + 14
            radius: 9
            color: Theme.withOpacity(Theme.labelColor, 0.04)
            antialiasing: true

            SymbolIcon {
                id: folderSymbol
                x: 9
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                name: folderRow.modelData.isBuiltInDownloads ? "arrow.down.circle"
                    : folderRow.modelData.isExternal ? "externaldrive" : "folder"
                size: 16
                color: Theme.brandAccent
            }
            Column {
                id: folderColumn
                anchors.left: folderSymbol.right
                anchors.leftMargin: 10
                anchors.right: removeButton.visible ? removeButton.left : parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Row {
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: folderRow.modelData.isBuiltInDownloads ? Texts.t("folders.downloads") : folderRow.modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCallout
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: badge.implicitWidth + 10
                        height: badge.implicitHeight + 2
                        radius: height / 2
                        color: Theme.withOpacity(Theme.labelColor, 0.07)
                        Text {
                            id: badge
                            objectName: "badge"
                            anchors.centerIn: parent
                            text: folderRow.modelData.isBuiltInDownloads ? Texts.t("folders.access.automatic")
                                : folderRow.modelData.isProtected ? Texts.t("folders.access.notCleaned")
                                : folderRow.modelData.isExternal ? Texts.t("folders.access.external")
                                : Texts.t("folders.access.granted")
                            textFormat: Text.PlainText
                            font.pixelSize: 8
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                }
                Text {
                    width: parent.width
                    text: Texts.oneLine(folderRow.modelData.path)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textTertiary
                }
            }
            AbstractButton {
                id: removeButton
                objectName: "remove"
                visible: !folderRow.modelData.isBuiltInDownloads && !root.demo
                anchors.right: parent.right
                anchors.rightMargin: 9
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                contentItem: SymbolIcon { name: "xmark.circle"; size: 15; color: Theme.textSecondary }
                background: Item {}
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: Texts.t("folders.access.remove")
                onClicked: FolderAccessStore.removeFolder(folderRow.modelData.id)
            }
        }
    }

    Repeater {
        model: root.demo ? [] : [
            // A protected folder is not offered: nothing inside it would ever be listed.
            { "key": "Desktop", "symbol": "desktopcomputer", "title": Texts.t("folders.access.desktop"),
              "shown": !FolderAccessStore.hasDesktopFolder && root.vm.offersHomeFolder("Desktop") },
            { "key": "Documents", "symbol": "doc.text", "title": Texts.t("folders.access.documents"),
              "shown": !FolderAccessStore.hasDocumentsFolder && root.vm.offersHomeFolder("Documents") }
        ]
        delegate: Item {
            id: grantRow
            required property var modelData
            objectName: "grant_" + modelData.key
            visible: modelData.shown
            width: root.width
            height: visible ? Math.max(grantButton.implicitHeight, 22) : 0
            SymbolIcon {
                id: grantSymbol
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                name: grantRow.modelData.symbol
                size: 15
                color: Theme.textSecondary
            }
            Text {
                anchors.left: grantSymbol.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: grantRow.modelData.title
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCallout
                color: Theme.textPrimary
            }
            SecondaryGlassButton {
                id: grantButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("folders.access.grant")
                font.pixelSize: Theme.fontCaption
                onClicked: root.vm.grantHomeFolder(grantRow.modelData.key)
            }
        }
    }

    Text {
        width: parent.width
        text: Texts.t("folders.access.note")
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.fontCaption2
        color: Theme.textTertiary
    }
}
