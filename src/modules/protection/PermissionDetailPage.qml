import QtQuick
import QtQuick.Controls
import Brinmoor

// The page of one permission group: back to the overview, the group's header and
// explanation, the assistant's review of the group with its suggestions, and one row
// per app. The assistant's answer is its own text, shown through the shared markdown
// view, which never interprets markup of its own.
Item {
    id: page
    required property ProtectionViewState screenState
    readonly property AIRecommendation engine: screenState.permEngine

    SecondaryGlassButton {
        id: backButton
        objectName: "backButton"
        x: 24
        y: 18
        symbol: "chevron.left"
        text: Texts.t("module.Protection")
        onClicked: page.screenState.back()
    }

    Flickable {
        id: scroller
        objectName: "detailScroller"
        anchors.top: backButton.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: scroller.width
            padding: 24
            spacing: 16
            readonly property real inner: width - 48

            Row {
                width: content.inner
                spacing: 12
                Rectangle {
                    width: 46
                    height: 46
                    radius: 12
                    color: Theme.withOpacity(page.screenState.detailColor, 0.18)
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: page.screenState.detailIcon
                        size: 22
                        color: page.screenState.detailColor
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.inner - 58
                    spacing: 3
                    Text {
                        objectName: "detailTitle"
                        width: parent.width
                        text: page.screenState.detailTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 24
                        font.bold: true
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "detailSummary"
                        text: page.screenState.detailSummary
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                    }
                }
            }
            Text {
                width: content.inner
                text: page.screenState.detailExplanation
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            ZelviePromptPill {
                objectName: "reviewPill"
                title: page.screenState.detailPillTitle
                hasContext: true
                nudge: false
                onClicked: page.screenState.reviewSelected()
            }
            Text {
                objectName: "aiMessage"
                visible: page.screenState.aiMessage !== ""
                width: content.inner
                text: page.screenState.aiMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            Text {
                objectName: "revokeMessage"
                visible: page.screenState.revokeMessage !== ""
                width: content.inner
                text: page.screenState.revokeMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCallout
                color: Theme.systemRed
            }
            Row {
                objectName: "askingRow"
                visible: page.engine.isLoading
                spacing: 8
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    running: parent.visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.t("privacy.asking")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
            }
            BrinmoorCard {
                id: answerCard
                objectName: "answerCard"
                visible: !page.engine.isLoading && page.engine.hasText
                width: content.inner
                height: answer.implicitHeight
                Column {
                    id: answer
                    width: answerCard.width
                    padding: 14
                    spacing: 8
                    Row {
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "sparkles"
                            size: 14
                            color: Theme.brandAccent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Zelvie"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                    }
                    MarkdownText {
                        objectName: "answerText"
                        width: answer.width - 28
                        font.pixelSize: Theme.fontCallout
                        raw: page.engine.text
                    }
                    ProminentGlassButton {
                        objectName: "revokeSuggestedButton"
                        visible: page.screenState.offersRevokeAll
                        tint: Theme.systemRed
                        text: page.screenState.revokeSuggestedText
                        font.pixelSize: Theme.fontCaption + 1
                        onClicked: page.screenState.confirmRevokeAll = true
                    }
                }
            }
            BrinmoorCard {
                id: listCard
                objectName: "entryList"
                width: content.inner
                height: rows.implicitHeight
                Column {
                    id: rows
                    width: listCard.width
                    Repeater {
                        objectName: "entryRows"
                        model: page.screenState.detailEntries
                        delegate: PermissionEntryRow {
                            width: rows.width
                            onRevokeRequested: (entryId) => page.screenState.revoke(entryId)
                        }
                    }
                }
            }
            Text {
                objectName: "overrideNote"
                visible: page.screenState.detailHasOverrides
                width: content.inner
                text: Texts.t("privacy.note.override")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }
            Text {
                width: content.inner
                text: Texts.t("privacy.explainer")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }
        }
    }
}
