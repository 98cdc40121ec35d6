import QtQuick
import QtQuick.Controls
import Brinmoor

// The first-run sheet: a card with the welcome header and its step dots, one of three
// steps (name, history log, assistant), the network note and the Back / Continue /
// Finish row. It closes itself after Finish through `dismissRequested`.
Item {
    id: root
    property OnboardingViewModel vm: OnboardingViewModel {}
    readonly property AppSettings app: AppSettings
    readonly property AISettings ai: AISettings

    signal dismissRequested()

    // A text in the current language; a binding that asks here follows a change of it.
    function t(key, args) {
        Texts.language
        return args === undefined ? Texts.t(key) : Texts.t(key, args)
    }

    implicitWidth: 560
    implicitHeight: 460
    ModuleTint.color: Theme.brandAccent

    // Return (or Enter) runs the primary button, also from the name field; a step that
    // hides the focused field hands the keys back to the sheet.
    focus: true
    Keys.onReturnPressed: root.vm.advance()
    Keys.onEnterPressed: root.vm.advance()

    Connections {
        target: root.vm
        function onDismissRequested() { root.dismissRequested() }
        function onStepChanged() { root.forceActiveFocus() }
    }
    Component.onCompleted: vm.appeared()

    SoftShadow {
        anchors.fill: card
        anchors.margins: -extent
        color: Qt.rgba(0, 0, 0, 0.30)
        radius: 30
        offsetY: 14
        cornerRadius: 22
    }

    Item {
        id: card
        objectName: "onboardingCard"
        anchors.centerIn: parent
        width: 560
        height: 460

        // The material (opaque enough to read over any page: no blur reaches behind
        // it), then the rim in a gradient from white 30 % to 3 %.
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Theme.windowColor
        }
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Theme.cardTint
        }
        StyleShape {
            anchors.fill: parent
            radius: 22
            fillStart: "transparent"
            rimWidth: 0.9
            rimTop: Qt.rgba(1, 1, 1, 0.30)
            rimBottom: Qt.rgba(1, 1, 1, 0.03)
        }

        Item {
            id: content
            anchors.fill: parent
            anchors.margins: 24

            // Header.
            Item {
                id: header
                width: parent.width
                height: Math.max(34, titles.implicitHeight)
                Row {
                    spacing: 12
                    anchors.verticalCenter: parent.verticalCenter
                    AppLogo { size: 34; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        id: titles
                        spacing: 2
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: root.t("onboarding.welcome.title")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            color: Theme.textPrimary
                        }
                        Text {
                            text: root.t("onboarding.welcome.subtitle")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                }
                Row {
                    objectName: "stepDots"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    Repeater {
                        model: 3
                        Rectangle {
                            required property int index
                            objectName: "dot" + index
                            width: 7; height: 7; radius: 3.5
                            color: index === root.vm.step ? Theme.brandAccent
                                                          : Theme.withOpacity(Theme.textSecondary, 0.25)
                        }
                    }
                }
            }

            // The step area: pinned to the top, the note and buttons stay at the bottom.
            Item {
                id: stepArea
                anchors.top: header.bottom
                anchors.topMargin: 20
                anchors.bottom: note.top
                anchors.bottomMargin: 20
                width: parent.width

                // Name.
                Column {
                    id: nameStep
                    objectName: "nameStep"
                    width: parent.width
                    spacing: 14
                    opacity: root.vm.step === 0 ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                    Text {
                        text: root.t("onboarding.name.question")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontHeadline
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    AIFormTextField {
                        objectName: "nameField"
                        width: Math.min(320, parent.width)
                        placeholderText: root.t("onboarding.name.placeholder")
                        text: root.vm.name
                        onTextEdited: root.vm.name = text
                    }
                    Text {
                        width: parent.width
                        text: root.t("onboarding.name.caption")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                    }
                }

                // History log.
                Column {
                    id: historyStep
                    objectName: "historyStep"
                    width: parent.width
                    spacing: 14
                    opacity: root.vm.step === 1 ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                    Text {
                        text: root.t("onboarding.history.title")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontHeadline
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    OnboardingSwitchRow {
                        objectName: "historySwitch"
                        width: parent.width
                        label: root.t("onboarding.history.toggle")
                        checked: root.app.saveHistory
                        onToggled: (on) => root.app.saveHistory = on
                    }
                    Column {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: [
                                { "key": "onboarding.history.bullet1", "symbol": "clock.arrow.circlepath" },
                                { "key": "onboarding.history.bullet2", "symbol": "arrow.counterclockwise" },
                                { "key": "onboarding.history.bullet3", "symbol": "lock" }
                            ]
                            Row {
                                required property var modelData
                                width: parent.width
                                spacing: 8
                                SymbolIcon {
                                    id: bulletIcon
                                    name: modelData.symbol
                                    size: 14
                                    color: Theme.textSecondary
                                }
                                Text {
                                    width: parent.width - bulletIcon.width - 8
                                    text: root.t(modelData.key)
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.pixelSize: Theme.fontCallout
                                    color: Theme.textSecondary
                                }
                            }
                        }
                    }
                    BrinmoorCard {
                        objectName: "costCard"
                        width: parent.width
                        padding: 12
                        Column {
                            spacing: 6
                            Text {
                                text: root.t("onboarding.cost.title")
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontFootnote
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Text {
                                objectName: "costBody"
                                width: parent.width
                                text: root.vm.costBody
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Theme.fontCaption
                                color: Theme.textSecondary
                            }
                            Text {
                                objectName: "costLine"
                                width: parent.width
                                text: root.vm.costLine
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Theme.fontCaption
                                color: Theme.textSecondary
                            }
                        }
                    }
                }

                // Assistant.
                Column {
                    id: assistantStep
                    objectName: "assistantStep"
                    width: parent.width
                    spacing: 14
                    opacity: root.vm.step >= 2 ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                    Text {
                        text: root.t("onboarding.ai.title")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontHeadline
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Text {
                        width: parent.width
                        text: root.t("onboarding.ai.body")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textSecondary
                    }
                    OnboardingSwitchRow {
                        objectName: "assistantSwitch"
                        width: parent.width
                        label: root.t("onboarding.ai.toggle")
                        checked: root.ai.aiEnabled
                        onToggled: (on) => root.ai.aiEnabled = on
                    }
                    SecondaryGlassButton {
                        objectName: "openAISettings"
                        text: root.t("common.OpenAISettings")
                        enabled: root.ai.aiEnabled
                        onClicked: root.vm.showAISettings = true
                    }
                    Row {
                        width: parent.width
                        spacing: 6
                        SymbolIcon { id: keyIcon; name: "key"; size: 13; color: Theme.textSecondary }
                        Text {
                            width: parent.width - keyIcon.width - 6
                            wrapMode: Text.WordWrap
                            text: root.t("onboarding.ai.keyNote")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                }
            }

            Text {
                id: note
                objectName: "networkNote"
                anchors.bottom: buttons.top
                anchors.bottomMargin: 20
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.t("onboarding.network")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }

            // Return presses the primary button (see above); Escape presses neither.
            Item {
                id: buttons
                anchors.bottom: parent.bottom
                width: parent.width
                height: primary.implicitHeight
                SecondaryGlassButton {
                    objectName: "backButton"
                    visible: root.vm.backShown
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.t("common.Back")
                    focusPolicy: Qt.NoFocus
                    onClicked: root.vm.back()
                }
                PrimaryActionButton {
                    id: primary
                    objectName: "primaryButton"
                    anchors.right: parent.right
                    text: root.vm.primaryTitle
                    topPadding: 9
                    bottomPadding: 9
                    focusPolicy: Qt.NoFocus
                    onClicked: root.vm.advance()
                }
            }
        }
    }
}
