import QtQuick
import QtQuick.Controls
import Brinmoor

// The lock of a task that asks for the administrator password.
SymbolIcon {
    objectName: "lock"
    name: "lock.fill"
    size: Theme.fontCaption2
    color: Theme.textSecondary
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: Texts.t("opt.help.admin")
}
