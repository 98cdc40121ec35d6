import QtQuick
import QtQuick.Controls
import Brinmoor

// The card in which the main window shows the assistant's answer about the current
// page: the question asked, the answer (or a thinking row), a follow-up field, a
// disclaimer and where the question goes. It holds no request logic: the window hands
// it its values and hears the user through `askRequested` and `closeRequested`.
Item {
    id: root

    property string text: ""
    property bool hasText: false
    property bool isLoading: false
    property string status: ""
    property bool hasContext: false
    property string prompt: ""
    property string initialQuestion: ""
    property bool hasInitialQuestion: false

    // View state: the follow-up field's text and the question in the bubble.
    property alias question: field.text
    property string asked: ""
    property bool hasAsked: false

    readonly property string assistantName: "Zelvie"
    readonly property bool canAsk: hasContext && !isLoading
    readonly property bool answerShown: hasText && text.length > 0
    readonly property real answerCap: (hasText || isLoading) ? 260 : 60

    signal askRequested(string question)
    signal closeRequested()

    implicitWidth: 680
    implicitHeight: card.implicitHeight

    // Each time the panel comes on screen: the bubble shows the page's last question,
    // else its default one.
    function fillAsked() {
        if (hasAsked)
            return
        asked = hasInitialQuestion ? initialQuestion : prompt
        hasAsked = true
    }

    function ask() {
        if (!hasContext || isLoading)
            return
        const trimmed = field.text.trim()
        const q = trimmed.length > 0 ? trimmed : prompt
        asked = q
        hasAsked = true
        field.text = ""
        askRequested(q)
    }

    function scrollToBottom() {
        const target = Math.max(0, flick.contentHeight - flick.height)
        scrollAnimation.to = target
        scrollAnimation.restart()
    }
    onTextChanged: Qt.callLater(scrollToBottom)
    onIsLoadingChanged: Qt.callLater(scrollToBottom)
    Component.onCompleted: fillAsked()

    // The panel floats over the module's content: an opaque fill behind the card keeps
    // the page's rows from showing through the answer.
    Rectangle {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: Theme.cardRadius
        color: Theme.popupColor
    }

    BrinmoorCard {
        id: card
        width: Math.min(root.width, 680)
        height: implicitHeight
        padding: 14

            Column {
                id: column
                spacing: 10

                // Header.
                Item {
                    width: parent.width
                    height: 22
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        SymbolIcon { name: "sparkles"; size: 15; color: Theme.brandAccent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.assistantName
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.t("zelvie.thisPage")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                    AbstractButton {
                        id: closeButton
                        objectName: "closeButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22; height: 22
                        contentItem: SymbolIcon { name: "xmark.circle.fill"; size: 17; color: Theme.textSecondary }
                        background: null
                        onClicked: root.closeRequested()
                        ToolTip.visible: hovered
                        ToolTip.text: Texts.t("common.Close")
                    }
                }

                // Answer area.
                Flickable {
                    id: flick
                    objectName: "answerArea"
                    width: parent.width
                    height: Math.min(root.answerCap, answerColumn.implicitHeight)
                    contentWidth: width
                    contentHeight: answerColumn.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    NumberAnimation on contentY { id: scrollAnimation; running: false; duration: 200; easing.type: Easing.OutQuad }

                    Column {
                        id: answerColumn
                        width: flick.width
                        spacing: 8

                        // The question bubble, at the trailing side.
                        Item {
                            objectName: "questionBubble"
                            visible: root.hasAsked && root.asked.length > 0
                            width: parent.width
                            height: visible ? bubble.height : 0
                            Rectangle {
                                id: bubble
                                anchors.right: parent.right
                                width: Math.min(parent.width - 60, bubbleText.implicitWidth + 24)
                                height: bubbleText.implicitHeight + 16
                                radius: 12
                                color: Theme.withOpacity(Theme.brandAccent, 0.16)
                                border.width: 0.8
                                border.color: Theme.withOpacity(Theme.brandAccent, 0.25)
                                TextEdit {
                                    id: bubbleText
                                    x: 12; y: 8
                                    width: parent.width - 24
                                    text: root.asked
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textPrimary
                                }
                            }
                        }

                        // The answer with its status line.
                        Column {
                            visible: root.answerShown
                            width: parent.width
                            spacing: 4
                            MarkdownText {
                                objectName: "answer"
                                width: parent.width
                                raw: root.answerShown ? root.text : ""
                                font.pixelSize: Theme.fontCallout
                            }
                            Text {
                                objectName: "status"
                                visible: root.status.length > 0
                                text: root.status
                                textFormat: Text.PlainText
                                font.family: Theme.digitsFontFamily
                                font.pixelSize: Theme.fontCaption2
                                color: Theme.textTertiary
                            }
                        }

                        // The thinking row.
                        Row {
                            objectName: "thinking"
                            visible: !root.answerShown && root.isLoading
                            spacing: 8
                            topPadding: 4
                            bottomPadding: 4
                            BusyIndicator { width: 16; height: 16; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Texts.t("zelvie.thinking", [root.assistantName])
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontCallout
                                color: Theme.textSecondary
                            }
                        }

                        // Nothing to ask about yet.
                        Text {
                            objectName: "noContext"
                            visible: !root.answerShown && !root.isLoading && !root.hasContext
                            width: parent.width
                            text: Texts.t("zelvie.noContext", [root.assistantName])
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textSecondary
                        }

                        Item { objectName: "zelvie.bottom"; width: 1; height: 1 }
                    }
                }

                // Ask row.
                Item {
                    width: parent.width
                    height: 32
                    Rectangle {
                        id: capsule
                        width: parent.width - sendButton.width - 8
                        height: 32
                        radius: 16
                        color: Theme.withOpacity(Theme.textPrimary, 0.06)
                        border.width: 0.7
                        border.color: Qt.rgba(1, 1, 1, 0.14)
                        TextField {
                            id: field
                            objectName: "questionField"
                            anchors.fill: parent
                            leftPadding: 12
                            rightPadding: 12
                            placeholderText: Texts.t("zelvie.placeholder", [root.assistantName])
                            placeholderTextColor: Theme.textTertiary
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textPrimary
                            background: null
                            onAccepted: root.ask()
                        }
                    }
                    AbstractButton {
                        id: sendButton
                        objectName: "sendButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28; height: 28
                        enabled: root.canAsk
                        contentItem: SymbolIcon {
                            name: "arrow.up.circle.fill"
                            size: 24
                            color: sendButton.enabled ? Theme.brandAccent : Theme.withOpacity(Theme.textSecondary, 0.35)
                        }
                        background: null
                        onClicked: root.ask()
                        ToolTip.visible: hovered
                        ToolTip.text: Texts.t("zelvie.ask", [root.assistantName])
                    }
                }

                // Footer.
                Column {
                    width: parent.width
                    spacing: 2
                    Row {
                        spacing: 5
                        SymbolIcon { name: "exclamationmark.triangle.fill"; size: 11; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: Texts.t("zelvie.disclaimer")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                    Text {
                        objectName: "providerNote"
                        width: parent.width
                        text: AISettings.onDevice ? Texts.t("zelvie.provider.onDevice")
                              : AISettings.destinationIsLocal ? Texts.t("zelvie.provider.thisComputer")
                              : Texts.t("zelvie.provider", [AISettings.destinationHost])
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textTertiary
                    }
                }
            }
        
    }
}
