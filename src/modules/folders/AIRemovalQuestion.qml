import QtQuick
import Brinmoor

// The question before an AI folder goes to the Trash: models, projects and conversations
// are the user's own work, so the screen always asks, naming the folder and its size.
ModalAlert {
    id: root

    required property AIDataViewModel vm
    property string itemId: ""
    property var question: ({})

    function ask(id) {
        question = vm ? vm.removalQuestion(id) : ({})
        // Nothing left to move (gone since the scan): the row just leaves, unasked.
        if (question.count === 0) {
            vm.moveToTrash(id)
            return
        }
        itemId = question.title !== undefined ? id : ""
    }

    visible: itemId !== ""
    title: question.title !== undefined ? question.title : ""
    message: (question.body !== undefined ? question.body + "\n\n" : "") + Texts.t("aidata.confirm.ownWork")
    buttons: [
        { "text": Texts.t("action.moveToTrash"), "role": "destructive", "action": "trash" },
        { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
    ]
    onChosen: (action) => {
        const id = itemId
        itemId = ""
        if (action === "trash")
            vm.moveToTrash(id)
    }
}
