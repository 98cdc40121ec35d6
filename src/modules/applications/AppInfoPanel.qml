import QtQuick
import Brinmoor

// The panel of the application clicked: icon, name, version and identifier, four facts,
// and the leftover files found for it.
Column {
    id: root
    property var app: ({})
    property var leftovers: []
    spacing: 14

    Row {
        width: parent.width
        spacing: 14
        AppIcon { path: root.app.path || ""; size: 56; anchors.verticalCenter: parent.verticalCenter }
        Column {
            width: parent.width - 70
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "panelName"
                width: parent.width
                text: root.app.name || ""
                textFormat: Text.PlainText
                // A long name takes a second line instead of being cut short.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Theme.fontTitle2
                font.bold: true
                color: Theme.textPrimary
            }
            Text {
                objectName: "panelVersion"
                text: "Version " + (root.app.hasVersion ? root.app.version : "\u2014")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            Text {
                width: parent.width
                visible: !!root.app.hasBundleID
                text: root.app.bundleID || ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: Theme.fontCaption
                color: Theme.textTertiary
            }
        }
    }
    Rectangle { width: parent.width; height: 1; color: Theme.separatorColor }
    Repeater {
        objectName: "facts"
        model: [
            { "label": Texts.t("apps.info.size"), "value": root.app.sizeText || "" },
            { "label": Texts.t("apps.info.installed"), "value": Texts.relativeDate(root.app.installDate) },
            { "label": Texts.t("apps.info.lastUsed"), "value": Texts.relativeDate(root.app.lastUsedDate) },
            { "label": Texts.t("apps.info.source"), "value": Texts.t("apps.info." + (root.app.source || (root.app.isFromAppStore ? "appStore" : "downloaded"))) }
        ]
        delegate: Item {
            required property var modelData
            objectName: "fact"
            width: root.width
            height: valueText.implicitHeight
            Text {
                text: modelData.label
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSubheadline
                color: Theme.textSecondary
            }
            Text {
                id: valueText
                objectName: "factValue"
                anchors.right: parent.right
                text: modelData.value
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
        }
    }
    // What uninstalling this application does, or why it cannot be uninstalled here.
    Row {
        width: parent.width
        visible: !!root.app.removal
        spacing: 6
        SymbolIcon {
            name: root.app.canUninstall ? "info.circle" : "lock"
            size: 13
            color: root.app.canUninstall ? Theme.textSecondary : Theme.systemOrange
        }
        Text {
            objectName: "removalNote"
            width: parent.width - 19
            text: root.app.removal ? Texts.t("apps.removal." + root.app.removal) : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
    Column {
        objectName: "leftoverSection"
        width: parent.width
        visible: root.leftovers.length > 0
        spacing: 6
        Row {
            spacing: 6
            SymbolIcon { name: "shippingbox"; size: 15; color: Theme.textPrimary }
            Text {
                text: Texts.t("apps.leftovers.title", [root.leftovers.length])
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
        }
        Repeater {
            model: root.leftovers
            delegate: Item {
                required property var modelData
                width: root.width
                height: 20
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    width: parent.width - leftoverSize.width - 8
                    SymbolIcon { id: aiMark; visible: modelData.isAI; name: "sparkles"; size: 11; color: Theme.brandAccent }
                    // The name, then the folder it lies in (several leftovers share a name).
                    Text {
                        id: leftoverName
                        objectName: "leftoverName"
                        width: Math.min(implicitWidth, (parent.width - (aiMark.visible ? 17 : 0)) / 2)
                        text: Texts.oneLine(modelData.name)
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "leftoverFolder"
                        width: parent.width - leftoverName.width - (aiMark.visible ? 17 : 0) - 6
                        text: Texts.oneLine(modelData.folder || "")
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textTertiary
                    }
                }
                Text {
                    id: leftoverSize
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.sizeText
                    textFormat: Text.PlainText
                    font.family: Theme.digitsFontFamily
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }
        }
    }
}
