import QtQuick
import Brinmoor

// One app's permission on a group's page: allowed or denied, its name with the role
// badge, where it comes from, what it lets the app do where that needs saying, and for
// an allowed entry the Revoke button. App names
// and paths are shown as text.
Item {
    id: row
    required property string entryId
    required property string name
    required property string kind
    required property string secondLine
    required property bool allowed
    required property bool last
    required property string note
    signal revokeRequested(string entryId)

    implicitHeight: Math.max(texts.implicitHeight, revoke.implicitHeight) + 24

    SymbolIcon {
        id: mark
        objectName: row.allowed ? "allowedMark" : "deniedMark"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: row.allowed ? "checkmark.circle.fill" : "xmark.circle.fill"
        size: 14
        color: row.allowed ? Theme.systemGreen : Theme.textSecondary
    }
    Column {
        id: texts
        anchors.left: mark.right
        anchors.leftMargin: 10
        anchors.right: stateRow.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            Text {
                id: nameText
                objectName: "entryName"
                width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                text: row.name
                textFormat: Text.PlainText
                // A long name takes a second line instead of being cut short.
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Rectangle {
                id: badge
                objectName: "roleBadge"
                visible: row.kind !== "app"
                readonly property color roleColor: row.kind === "system" ? Theme.systemOrange : Theme.systemBlue
                anchors.verticalCenter: nameText.verticalCenter
                width: badgeText.implicitWidth + 10
                height: badgeText.implicitHeight + 2
                radius: height / 2
                color: Theme.withOpacity(roleColor, 0.14)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: row.kind === "system" ? Texts.t("privacy.role.system") : Texts.t("privacy.role.apple")
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: badge.roleColor
                }
            }
        }
        Text {
            objectName: "entrySecondLine"
            width: parent.width
            text: row.secondLine
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: Theme.fontCaption2
            color: Theme.textTertiary
        }
        Text {
            objectName: "entryNote"
            visible: row.note !== ""
            width: parent.width
            text: row.note
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontCaption2
            color: Theme.textSecondary
        }
    }
    Row {
        id: stateRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Text {
            objectName: "entryState"
            anchors.verticalCenter: parent.verticalCenter
            text: row.allowed ? Texts.t("privacy.allowed") : Texts.t("privacy.denied")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: row.allowed ? Theme.systemGreen : Theme.textSecondary
        }
        ProtectionSmallButton {
            id: revoke
            objectName: "revokeButton"
            visible: row.allowed
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.t("privacy.revoke")
            onClicked: row.revokeRequested(row.entryId)
        }
    }
    Rectangle {
        objectName: "entryDivider"
        visible: !row.last
        anchors.bottom: parent.bottom
        x: 12
        width: row.width - 12
        height: 1
        color: Theme.separatorColor
    }
}
