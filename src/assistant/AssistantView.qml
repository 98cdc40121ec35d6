import QtQuick
import QtQuick.Controls
import Brinmoor

// The assistant module's screen: the header with Zelvie's name and the settings button,
// the conversation as speech bubbles and the input row; an off notice instead of both
// while the assistant is switched off. The conversation belongs to `vm`.
Item {
    id: root
    required property AssistantViewModel vm
    readonly property AISettings settings: AISettings
    // A request to open the assistant settings: every press opens or raises the window.
    property bool showSettings: false
    onShowSettingsChanged: {
        if (showSettings) {
            AISettingsWindowController.show()
            showSettings = false
        }
    }

    Column {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            id: header
            width: parent.width
            height: headerRow.implicitHeight + 48
            Column {
                id: headerRow
                x: 24
                y: 24
                width: parent.width - 48 - settingsButton.width - 12
                spacing: 3
                Text {
                    objectName: "assistantName"
                    text: root.vm.assistantName
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 32
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    text: Texts.t("assistant.subtitle")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
            }
            SecondaryGlassButton {
                id: settingsButton
                objectName: "settingsButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                symbol: "gearshape"
                text: Texts.t("common.Settings")
                onClicked: root.showSettings = true
            }
        }

        // The conversation.
        Flickable {
            id: conversation
            objectName: "conversation"
            visible: root.settings.aiEnabled
            width: parent.width
            height: parent.height - header.height - divider.height - inputRow.height
            contentHeight: stack.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: stack
                x: 24
                y: 24
                width: conversation.width - 48
                spacing: 12

                Rectangle {
                    objectName: "errorLine"
                    visible: root.vm.hasError
                    width: parent.width
                    height: errorRow.implicitHeight + 24
                    radius: 10
                    color: Theme.withOpacity(Theme.systemOrange, 0.1)
                    Row {
                        id: errorRow
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 8
                        SymbolIcon {
                            id: errorIcon
                            name: "exclamationmark.triangle.fill"
                            size: 16
                            color: Theme.systemOrange
                        }
                        Text {
                            objectName: "errorText"
                            width: parent.width - errorIcon.width - 8
                            text: root.vm.errorMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textSecondary
                        }
                    }
                }

                Repeater {
                    objectName: "bubbles"
                    model: root.vm.messages
                    AssistantMessageBubble {
                        required property string messageRole
                        required property string messageContent
                        width: stack.width
                        role: messageRole
                        content: messageContent
                    }
                }

                Column {
                    objectName: "greeting"
                    visible: root.vm.messageCount === 0
                    width: parent.width
                    topPadding: 60
                    bottomPadding: 60
                    spacing: 12
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "bubble.left.and.bubble.right"
                        size: 38
                        color: Theme.brandAccent
                    }
                    Text {
                        objectName: "greetingText"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.vm.greeting
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textSecondary
                    }
                }
            }
        }

        Rectangle {
            id: divider
            visible: root.settings.aiEnabled
            width: parent.width
            height: visible ? 1 : 0
            color: Theme.separatorColor
        }

        // The input row.
        Item {
            id: inputRow
            visible: root.settings.aiEnabled
            width: parent.width
            height: visible ? field.implicitHeight + 32 : 0
            AIFormTextField {
                id: field
                objectName: "inputField"
                x: 16
                width: parent.width - 32 - actions.width - 10
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: Texts.t("assistant.placeholder")
                text: root.vm.input
                onTextEdited: root.vm.input = text
                onAccepted: root.vm.send()
                Keys.onEscapePressed: root.vm.stop()
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                // While an answer is awaited: stop waiting and cancel the request.
                SecondaryGlassButton {
                    objectName: "stopButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.vm.isLoading
                    symbol: "stop.fill"
                    text: Texts.language === "" ? "" : Texts.t("assistant.stop")
                    onClicked: root.vm.stop()
                }
                AbstractButton {
                    id: sendButton
                    objectName: "sendButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28; height: 28
                    enabled: !root.vm.isLoading && root.vm.hasInput
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            visible: !root.vm.isLoading
                            name: "arrow.up.circle.fill"
                            size: 24
                            color: sendButton.enabled ? Theme.brandAccent : Theme.withOpacity(Theme.textSecondary, 0.35)
                        }
                        AssistantSpinner {
                            objectName: "sendSpinner"
                            anchors.centerIn: parent
                            width: 20; height: 20
                            visible: root.vm.isLoading
                        }
                    }
                    background: null
                    onClicked: root.vm.send()
                }
            }
        }

        // The off notice.
        Item {
            objectName: "offNotice"
            visible: !root.settings.aiEnabled
            width: parent.width
            height: parent.height - header.height
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 12
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "brain.head.profile"
                    size: 38
                    color: Theme.textSecondary
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.t("assistant.off")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontTitle3
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.t("assistant.offBody")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.textSecondary
                }
            }
        }
    }
}
