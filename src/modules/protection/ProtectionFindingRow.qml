import QtQuick
import Brinmoor

// One malware finding: the warning sign, what was found and where, and its three
// actions. Names, kinds, details and paths come from outside and are shown as text.
Item {
    id: row
    required property string findingId
    required property string name
    required property string kind
    required property string source
    required property string kindKey
    required property string sourceKey
    required property string matched
    required property string detail
    required property string path
    signal revealRequested(string path)
    signal ignoreRequested(string findingId)
    signal removeRequested(string findingId)

    implicitHeight: line.implicitHeight + 24 + 1

    Row {
        id: line
        x: 12
        y: 12
        width: row.width - 24
        spacing: 10

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            size: 17
            color: Theme.systemRed
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - 17 - 8 - 10 * 3 - buttons.width
            spacing: 2
            Text {
                objectName: "findingName"
                width: parent.width
                text: Texts.oneLine(row.name)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                objectName: "kindLine"
                // Known kinds and sources in the program's language, the source naming
                // what matched (a name, a rule, a database's signature); others as found.
                text: Texts.language === "" ? "" : (row.kindKey !== "" ? Texts.t(row.kindKey) : row.kind) + " \u00B7 "
                                                    + (row.sourceKey !== "" ? Texts.t(row.sourceKey, [row.matched !== "" ? row.matched : "?"])
                                                                            : row.source)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            Text {
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
            Text {
                width: parent.width
                text: Texts.oneLine(row.path)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }
        }
        Item { width: 8; height: 1 }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            ProtectionSmallButton {
                objectName: "revealButton"
                text: Texts.t("privacy.action.reveal")
                onClicked: row.revealRequested(row.path)
            }
            ProtectionSmallButton {
                objectName: "ignoreButton"
                text: Texts.t("privacy.action.ignore")
                help: Texts.t("privacy.help.ignore")
                onClicked: row.ignoreRequested(row.findingId)
            }
            ProtectionSmallButton {
                objectName: "removeButton"
                text: Texts.t("privacy.action.remove")
                titleColor: Theme.systemRed
                onClicked: row.removeRequested(row.findingId)
            }
        }
    }

    Rectangle {
        objectName: "findingDivider"
        anchors.bottom: parent.bottom
        width: row.width
        height: 1
        color: Theme.separatorColor
    }
}
