import QtQuick
import Brinmoor

// The browser and app data: the card of found traces, or after a scan that found none
// a short empty state; nothing before the first scan.
Item {
    id: section
    required property PrivacyViewModel vm
    readonly property string form: vm.itemCount > 0 ? "card" : vm.hasScanned ? "empty" : "none"

    visible: form !== "none"
    implicitHeight: form === "card" ? card.height : form === "empty" ? emptyCard.height : 0

    BrinmoorCard {
        id: card
        objectName: "browserCard"
        visible: section.form === "card"
        width: section.width
        height: column.implicitHeight

        Column {
            id: column
            width: card.width

            Text {
                x: 14
                topPadding: 14
                bottomPadding: 14
                text: Texts.t("privacy.section.browser")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                x: 14
                width: column.width - 28
                bottomPadding: 6
                text: Texts.t("privacy.browser.body")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }
            Item {
                width: column.width
                height: note.height + 8
                Rectangle {
                    id: note
                    x: 14
                    width: column.width - 28
                    height: noteRow.implicitHeight + 28
                    radius: 12
                    color: Theme.withOpacity(Theme.systemOrange, 0.10)
                    Row {
                        id: noteRow
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        spacing: 10
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "exclamationmark.triangle.fill"
                            size: 16
                            color: Theme.systemOrange
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: noteRow.width - 26
                            text: Texts.t("privacy.browser.note")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textPrimary
                        }
                    }
                }
            }
            Text {
                objectName: "traceRefusal"
                visible: section.vm.traceRefusal !== ""
                width: column.width - 40
                x: 20
                text: section.vm.traceRefusal
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCallout
                color: Theme.systemOrange
            }
            Repeater {
                objectName: "traceRows"
                model: section.vm.items
                delegate: ProtectionTraceRow {
                    width: column.width
                    onRevealRequested: (path) => section.vm.reveal(path)
                    onTrashRequested: (itemId) => section.vm.trash(itemId)
                }
            }
        }
    }

    BrinmoorCard {
        id: emptyCard
        objectName: "emptyReview"
        visible: section.form === "empty"
        width: section.width
        height: empty.implicitHeight

        Column {
            id: empty
            width: emptyCard.width
            padding: 30
            spacing: 12
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "checkmark.seal.fill"
                size: 32
                color: Theme.systemGreen
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.t("privacy.emptyReview")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
        }
    }
}
