import QtQuick
import Brinmoor

// One message of the chat: the user's at the right on a tinted bubble, the assistant's
// at the left in a card, rendered as markdown. A bubble is at most 680 points wide and
// leaves at least 80 points free on its other side.
Item {
    id: root
    property string role: "user"
    property string content: ""
    readonly property bool fromUser: role === "user"
    readonly property real maxBubble: Math.max(0, Math.min(680, width - 80))

    implicitHeight: fromUser ? userBubble.height : assistantCard.height

    Rectangle {
        id: userBubble
        objectName: "userBubble"
        visible: root.fromUser
        anchors.right: parent.right
        width: Math.min(root.maxBubble, Math.ceil(metrics.advanceWidth) + 26)
        height: userText.height + 24
        radius: 14
        color: Theme.withOpacity(Theme.brandAccent, 0.16)
        TextEdit {
            id: userText
            x: 12
            y: 12
            width: parent.width - 24
            text: root.fromUser ? root.content : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
            selectionColor: Theme.withOpacity(Theme.brandAccent, 0.35)
        }
        // The text's natural width, to shrink the bubble around short messages.
        TextMetrics {
            id: metrics
            font: userText.font
            text: root.fromUser ? root.content : ""
        }
    }

    BrinmoorCard {
        id: assistantCard
        objectName: "assistantBubble"
        visible: !root.fromUser
        width: root.maxBubble
        height: answer.implicitHeight + 28
        padding: 14
        MarkdownText {
            id: answer
            raw: root.fromUser ? "" : root.content
            font.pixelSize: Theme.fontCallout
        }
    }
}
