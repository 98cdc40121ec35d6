import QtQuick
import Brinmoor

// The files the program holds in its quarantine, each to be restored or deleted.
BrinmoorCard {
    id: card
    required property PrivacyViewModel vm

    height: column.implicitHeight

    Column {
        id: column
        width: card.width
        padding: 14
        spacing: 10
        readonly property real inner: width - 28

        Row {
            width: column.inner
            spacing: 12
            IconTile {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "lock.doc.fill"
                color: Theme.systemOrange
                size: 40
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: column.inner - badge.width - 12
                spacing: 3
                Text {
                    text: Texts.t("privacy.section.quarantine")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "quarantineCount"
                    width: parent.width
                    text: card.vm.quarantineCountText
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }
        }

        Column {
            width: column.inner
            Repeater {
                objectName: "quarantineRows"
                model: card.vm.quarantined
                delegate: Item {
                    id: quarantineRow
                    required property string itemId
                    required property string name
                    required property string detail
                    required property bool last
                    width: column.inner
                    height: Math.max(texts.implicitHeight, buttons.implicitHeight) + 24

                    Column {
                        id: texts
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24 - 10 - 8 - buttons.width
                        spacing: 2
                        Text {
                            width: parent.width
                            text: Texts.oneLine(quarantineRow.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font.pixelSize: Theme.fontBody
                            color: Theme.textPrimary
                        }
                        Text {
                            objectName: "quarantineDetail"
                            width: parent.width
                            text: quarantineRow.detail
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Theme.fontCaption2
                            color: Theme.textSecondary
                        }
                    }
                    Row {
                        id: buttons
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        ProtectionSmallButton {
                            objectName: "restoreButton"
                            text: Texts.t("privacy.action.restore")
                            onClicked: card.vm.restoreQuarantinedItem(quarantineRow.itemId)
                        }
                        ProtectionSmallButton {
                            objectName: "deleteButton"
                            text: Texts.t("common.Delete")
                            titleColor: Theme.systemRed
                            onClicked: card.vm.deleteQuarantinedItem(quarantineRow.itemId)
                        }
                    }
                    Rectangle {
                        objectName: "quarantineDivider"
                        visible: !quarantineRow.last
                        anchors.bottom: parent.bottom
                        x: 12
                        width: parent.width - 12
                        height: 1
                        color: Theme.separatorColor
                    }
                }
            }
        }

        Text {
            width: column.inner
            text: Texts.t("privacy.quarantine.note")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
    }
}
