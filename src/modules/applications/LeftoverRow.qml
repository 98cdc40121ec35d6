import QtQuick
import QtQuick.Controls
import Brinmoor

// One leftover of a removed application: what it is, where it lies, when it was made
// and last changed, whose it was, its size, and its own Show and Delete actions.
Item {
    id: root
    property var item: ({})
    property bool divider: true
    signal revealRequested()
    signal deleteRequested(bool shred)

    implicitHeight: 74

    Rectangle { anchors.fill: parent; color: Theme.withOpacity(Theme.cardTint, 0.5) }
    SymbolIcon {
        id: kind
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: root.item.isAI ? "sparkles" : "doc"
        size: 18
        color: root.item.isAI ? Theme.brandAccent : Theme.textSecondary
    }
    Column {
        anchors.left: kind.right
        anchors.leftMargin: 12
        anchors.right: size.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            Text {
                objectName: "leftoverName"
                width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                text: Texts.oneLine(root.item.name || "")
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Rectangle {
                id: badge
                visible: !!root.item.isAI
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 12
                height: badgeText.implicitHeight + 2
                radius: height / 2
                color: Theme.withOpacity(Theme.brandAccent, 0.2)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "AI"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption2
                    font.bold: true
                    color: Theme.brandAccent
                }
            }
        }
        Text {
            width: parent.width
            text: Texts.oneLine(root.item.path || "")
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: Theme.fontCaption
            color: Theme.textTertiary
        }
        Row {
            objectName: "metadata"
            spacing: 10
            height: 14
            Row {
                spacing: 3
                SymbolIcon { name: "calendar"; size: 10; color: Theme.textTertiary; anchors.verticalCenter: parent.verticalCenter }
                Text { objectName: "createdDate"; text: (root.item.created && Texts.shortDate(root.item.created) !== "") ? Texts.shortDate(root.item.created) : Texts.t("uninstall.unknownDate"); textFormat: Text.PlainText; font.pixelSize: Theme.fontCaption2; color: Theme.textTertiary }
            }
            Row {
                spacing: 3
                visible: !!root.item.lastUsed
                SymbolIcon { name: "clock"; size: 10; color: Theme.textTertiary; anchors.verticalCenter: parent.verticalCenter }
                Text { text: Texts.relativeDate(root.item.lastUsed, "named"); textFormat: Text.PlainText; font.pixelSize: Theme.fontCaption2; color: Theme.textTertiary }
            }
            Row {
                spacing: 3
                visible: !!root.item.parentName
                SymbolIcon {
                    name: root.item.parentInstalled ? "checkmark.circle" : "questionmark.circle"
                    size: 10
                    color: root.item.parentInstalled ? Theme.systemGreen : Theme.systemOrange
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "parentState"
                    text: Texts.language === "" ? "" : Texts.t(root.item.parentInstalled ? "apps.leftover.parentInstalled"
                                                                            : "apps.leftover.parentMissing",
                                                                            [root.item.parentName || ""])
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textTertiary
                }
            }
        }
    }
    Text {
        id: size
        anchors.right: reveal.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.item.sizeText || ""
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
        onClicked: root.revealRequested()
    }
    RowIconButton {
        id: trash
        objectName: "deleteMenuButton"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        symbol: "trash"
        help: Texts.t("apps.deleteThisLeftover")
        onClicked: menu.open()
        Menu {
            id: menu
            objectName: "deleteMenu"
            y: trash.height
            MenuItem {
                objectName: "menuTrash"
                text: Texts.t("action.moveToTrash")
                onTriggered: root.deleteRequested(false)
            }
            MenuItem {
                objectName: "menuShred"
                text: Texts.t("apps.action.shredSecurely")
                onTriggered: root.deleteRequested(true)
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        visible: root.divider
        color: Theme.separatorColor
    }
}
