import QtQuick
import QtQuick.Controls
import Brinmoor

// The capsule that invites the user to ask the assistant about the page. It shows
// `title` when one is given (null or undefined: none), else one of two built-in texts
// chosen by `hasContext`; `nudge` adds a small accent dot. A click anywhere on the
// capsule emits `clicked`.
Item {
    id: root

    property var title: undefined
    property bool hasContext: false
    property bool nudge: false
    readonly property bool hovering: mouse.containsMouse
    readonly property string shownText: (title !== undefined && title !== null)
                                        ? String(title)
                                        : (Texts.language === "" ? "" : Texts.t(hasContext ? "zelvie.pill.clean" : "zelvie.pill.ask"))

    signal clicked()

    readonly property real contentWidthFixed: sparkles.width + 9 + (nudge ? 9 + 6 : 0) + 9 + chevron.width + 28
    implicitHeight: 34
    implicitWidth: Math.ceil(contentWidthFixed + label.implicitWidth)
    height: 34
    scale: hovering ? 1.025 : 1
    Behavior on scale {
        NumberAnimation { duration: 250; easing.type: Easing.OutBack; easing.overshoot: 1.1 }
    }

    // Before the glass look: the ultra-thin material in a capsule, a faint rim and a
    // soft shadow.
    SoftShadow {
        anchors.fill: capsule
        anchors.margins: -extent
        color: Qt.rgba(0, 0, 0, 0.22)
        radius: 10
        offsetY: 4
        cornerRadius: -1
    }
    StyleShape {
        id: capsule
        anchors.fill: parent
        radius: -1
        fillStart: Theme.cardMaterial
        rimWidth: 0.8
        rimTop: Qt.rgba(1, 1, 1, 0.3)
        rimBottom: Qt.rgba(1, 1, 1, 0.06)
    }

    SymbolIcon {
        id: sparkles
        objectName: "sparkles"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "sparkles"
        size: 13
        font.weight: Font.DemiBold
        color: Theme.brandAccent
    }
    Text {
        id: label
        objectName: "label"
        x: sparkles.x + sparkles.width + 9
        width: Math.max(0, Math.min(implicitWidth, root.width - root.contentWidthFixed))
        anchors.verticalCenter: parent.verticalCenter
        text: root.shownText
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.family: Theme.uiFontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    Rectangle {
        id: dot
        objectName: "nudge"
        visible: root.nudge
        x: label.x + label.width + 9
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: Theme.brandAccent
    }
    SymbolIcon {
        id: chevron
        x: (root.nudge ? dot.x + dot.width : label.x + label.width) + 9
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        size: 9
        font.weight: Font.Bold
        color: Theme.textSecondary
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
        // The capsule, padding included, is the click area; its rounded ends are not.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = mouse.height / 2
                const cx = Math.min(Math.max(point.x, r), mouse.width - r)
                const dx = point.x - cx
                const dy = point.y - r
                return point.y >= 0 && point.y <= mouse.height && dx * dx + dy * dy <= r * r
            }
        }
    }

    ToolTip.visible: hovering
    ToolTip.delay: 600
    ToolTip.text: (Texts.language === "" ? "" : Texts.t("zelvie.help.ask", ["Zelvie"]))
    Accessible.role: Accessible.Button
    Accessible.name: shownText
    Accessible.onPressAction: root.clicked()
}
