import QtQuick
import Brinmoor

// The assistant's row at the bottom of a result area: the prompt pill at the leading
// edge, shown only while the screen has something to explain. A click asks the main
// window (through the router) to toggle the assistant's answer panel.
Item {
    id: root

    property bool hasContext: false
    property var title: undefined

    visible: hasContext
    implicitWidth: hasContext ? pill.implicitWidth + 48 : 0
    implicitHeight: hasContext ? pill.height + 10 : 0

    ZelviePromptPill {
        id: pill
        objectName: "pill"
        x: 24
        y: 0
        width: root.width > 0 ? Math.min(implicitWidth, root.width - 48) : implicitWidth
        title: root.title
        hasContext: true
        nudge: false
        onClicked: AppRouter.requestZelvie = true
    }
}
