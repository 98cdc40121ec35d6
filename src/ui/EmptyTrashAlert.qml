import QtQuick
import Brinmoor

// Asks before the Trash is emptied for good, with what lies in it.
ModalAlert {
    id: root
    property EmptyTrashConfirmation confirmation: null

    visible: confirmation !== null && confirmation.shown
    title: Texts.language === "" ? "" : Texts.t("trash.confirm.title")
    message: Texts.language === "" || confirmation === null ? ""
        : confirmation.sizeKnown ? Texts.t("trash.confirm.body", [confirmation.items, Texts.bytes(confirmation.bytes)])
        : Texts.t("trash.confirm.bodyUnknown")
    buttons: Texts.language === "" ? [] : [
        { "text": Texts.t("mb.emptyTrash"), "role": "destructive", "action": "empty" },
        { "text": Texts.t("common.Cancel"), "role": "cancel", "action": "cancel" }
    ]
    onChosen: (action) => {
        if (action === "empty")
            confirmation.confirm()
        else
            confirmation.cancel()
    }
}
