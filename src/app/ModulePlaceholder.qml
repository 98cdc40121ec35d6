import QtQuick
import Brinmoor

// The screen of a module whose own screen is not part of this build yet: its symbol,
// title and description, in the module's tint.
Item {
    id: root
    property string module: ""

    ModuleIdleState {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 520)
        icon: ModuleCatalog.icon(root.module)
        tint: ModuleTint.color
        title: ModuleCatalog.title(root.module)
        message: Texts.t("module." + root.module + ".detail") + "\n\n" + Texts.t("placeholder.next")
    }
}
