import QtQuick
import Brinmoor

// The line under a screen after a removal: what was removed (count, size), what was
// kept or failed and why, and Undo while the removed items lie in the Trash. `result`
// is the removal's summary from its view model (message, canUndo, failed, refused).
Rectangle {
    id: root

    property var result: ({})
    // The whole line is rendered in the language in use, also one chosen after the
    // removal: the result keeps its words as keys and arguments ("words"); a summary
    // made of a ready text alone shows that text.
    readonly property string message: {
        if (!result || result.message === undefined)
            return ""
        if (result.words === undefined)
            return result.message
        return Texts.language !== "" ? Texts.render(result.words) : result.message
    }
    readonly property bool trouble: result && ((result.failed || 0) + (result.refused || 0)) > 0
    readonly property string trashed: result && result.trashed !== undefined ? result.trashed : ""
    // The undo store's batch of this removal, found when the result arrives, and whether
    // it has been undone since (by this line's Undo or any other).
    property string batch: ""
    property bool undone: false
    // Undo takes back this removal only while no later one came after it.
    readonly property bool undoable: result && result.canUndo === true && TrashUndo.canUndo && !undone
                                     && (batch === "" || (TrashUndo.operations !== undefined && TrashUndo.isLastBatch(batch)))

    function follow() {
        // Once the batch left the store, the removal was undone.
        if (batch !== "" && !TrashUndo.holdsBatch(batch)) {
            undone = true
            return
        }
        // The newest batch that moved the item: a move that reaches the store after its
        // result may still change batch, so this is looked at on every change.
        const newest = trashed !== "" ? TrashUndo.batchMoving(trashed) : ""
        if (newest !== "")
            batch = newest
    }
    onResultChanged: {
        batch = ""
        undone = false
        follow()
    }
    Component.onCompleted: follow()
    Connections {
        target: TrashUndo
        function onOperationsChanged() { root.follow() }
        function onCanUndoChanged() { root.follow() }
    }

    // Once its removal was undone the line has nothing left to say.
    visible: message.length > 0 && !undone
    implicitHeight: visible ? Math.max(line.implicitHeight, undoButton.implicitHeight) + 20 : 0
    radius: Theme.cardRadius
    color: Theme.withOpacity(trouble ? Theme.systemOrange : Theme.systemGreen, Theme.dark ? 0.16 : 0.12)
    border.width: 1
    border.color: Theme.withOpacity(trouble ? Theme.systemOrange : Theme.systemGreen, 0.35)

    SymbolIcon {
        id: mark
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: root.trouble ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
        size: 16
        color: root.trouble ? Theme.systemOrange : Theme.systemGreen
    }
    Text {
        id: line
        objectName: "removalMessage"
        anchors.left: mark.right
        anchors.leftMargin: 10
        anchors.right: undoButton.visible ? undoButton.left : parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.fontCallout
        color: Theme.textPrimary
    }
    SecondaryGlassButton {
        id: undoButton
        objectName: "undoRemoval"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: root.undoable
        enabled: !TrashUndo.undoing
        symbol: "arrow.uturn.backward"
        text: Texts.t("action.undo")
        onClicked: TrashUndo.undoLast()
    }
}
