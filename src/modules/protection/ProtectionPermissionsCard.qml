import QtQuick
import Brinmoor

// The application permissions card: whether the program may read the privacy
// databases, a summary, and one tile per permission group.
BrinmoorCard {
    id: card
    required property ProtectionViewState screenState

    height: column.implicitHeight

    Column {
        id: column
        width: card.width
        padding: 14
        spacing: 12
        readonly property real inner: width - 28

        Item {
            width: column.inner
            height: Math.max(40, titles.implicitHeight)
            IconTile {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "lock.shield"
                color: Theme.brandAccent
                size: 40
            }
            Column {
                id: titles
                anchors.left: badge.right
                anchors.leftMargin: 12
                anchors.right: action.visible ? action.left : parent.right
                anchors.rightMargin: action.visible ? 12 : 0
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    text: Texts.t("privacy.section.permissions")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "permissionsSummary"
                    width: parent.width
                    text: card.screenState.permissionsSummary
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }
            ProtectionSmallButton {
                id: action
                objectName: "permissionsAction"
                visible: card.screenState.offersSettings
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.screenState.hasFullDiskAccess ? Texts.t("privacy.action.manage")
                                                         : Texts.t("privacy.action.grantAccess")
                onClicked: card.screenState.hasFullDiskAccess ? card.screenState.manage()
                                                              : card.screenState.grantAccess()
            }
        }

        Grid {
            id: grid
            objectName: "tileGrid"
            visible: card.screenState.showsTiles
            readonly property int columnCount: Math.max(1, Math.floor((column.inner + 12) / (152 + 12)))
            columns: columnCount
            columnSpacing: 12
            rowSpacing: 12
            Repeater {
                objectName: "tiles"
                model: card.screenState.groups
                delegate: PermissionTile {
                    objectName: "tile_" + raw
                    width: (column.inner - (grid.columnCount - 1) * 12) / grid.columnCount
                    onClicked: card.screenState.openGroup(raw)
                }
            }
        }
        Text {
            objectName: "tccNote"
            visible: card.screenState.showsTiles
            width: column.inner
            text: Texts.t("privacy.note.tcc")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
    }
}
