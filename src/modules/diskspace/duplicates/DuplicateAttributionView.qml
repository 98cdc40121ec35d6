import QtQuick
import QtQuick.Controls
import Brinmoor

// The card above the exact results that asks the assistant which program or project
// made each group. It owns its own engine for as long as it is on screen; its answer is
// shown as markdown (plain text, no HTML; only web links open).
BrinmoorCard {
    id: root
    required property DuplicateFinderViewModel vm

    property AIRecommendation engine: null
    property bool isExpanded: true
    property bool showAIAlert: false
    readonly property string persona: "Zelvie"
    readonly property bool hasAnswer: engine !== null && engine.hasText
    readonly property bool isLoading: engine !== null && engine.isLoading

    Component.onCompleted: engine = vm.newAttributionEngine(root)

    function ask() {
        if (!AISettings.aiEnabled) {
            root.showAIAlert = true
            return
        }
        root.engine.recommend(root.vm.attributionContext, Texts.t("dup.attribution.instruction"))
    }
    function closeAnswer() {
        root.engine.reset()
        root.isExpanded = true
    }
    function openSettings() {
        root.showAIAlert = false
        AppRouter.showSettings = true
    }

    Column {
        id: body
        padding: 16
        spacing: 12

        Row {
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "person.crop.circle.badge.questionmark"
                size: 18
                color: Theme.brandAccent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("dup.created.title")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
        }
        Text {
            width: body.width - 32
            text: Texts.t("dup.created.body", [root.persona])
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
        Row {
            spacing: 10
            ZelviePromptPill {
                objectName: "askPill"
                title: Texts.t("dup.attribution.pill")
                hasContext: root.vm.groupCount > 0
                onClicked: root.ask()
            }
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.isLoading
                running: visible
                implicitWidth: 16
                implicitHeight: 16
            }
            Text {
                objectName: "asking"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.isLoading
                text: Texts.t("dup.asking", [root.persona])
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        Rectangle {
            objectName: "answerDivider"
            visible: root.hasAnswer
            width: body.width - 32
            height: 1
            color: Theme.separatorColor
            opacity: 0.6
        }
        Item {
            objectName: "answerHeader"
            visible: root.hasAnswer
            width: body.width - 32
            height: 20
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "sparkles"
                    size: 13
                    color: Theme.brandAccent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.t("dup.answer", [root.persona])
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.DemiBold
                    color: Theme.brandAccent
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                RowIconButton {
                    objectName: "expandButton"
                    symbol: root.isExpanded ? "chevron.up" : "chevron.down"
                    help: root.isExpanded ? Texts.t("dup.collapse") : Texts.t("dup.expand")
                    onClicked: root.isExpanded = !root.isExpanded
                }
                RowIconButton {
                    objectName: "closeButton"
                    symbol: "xmark.circle.fill"
                    help: Texts.t("common.Close")
                    onClicked: root.closeAnswer()
                }
            }
        }
        Flickable {
            id: answerScroll
            objectName: "answerScroll"
            visible: root.hasAnswer && root.isExpanded
            width: body.width - 32
            height: Math.min(answer.implicitHeight, 170)
            contentWidth: width
            contentHeight: answer.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            MarkdownText {
                id: answer
                objectName: "answer"
                width: answerScroll.width
                raw: root.engine ? root.engine.text : ""
                font.pixelSize: Theme.fontCallout
            }
        }
        Row {
            objectName: "warning"
            visible: root.hasAnswer && root.isExpanded
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 12
                color: Theme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.t("askai.warning")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
    }
}
