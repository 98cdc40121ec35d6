import QtQuick
import QtQuick.Controls
import Brinmoor

// One network address on one line, masked while "app.privacyMaskNetwork" is on: only
// its first part stays readable. Pointing at it reveals the whole address while the
// pointer stays; a click pins it revealed (another click unpins). A change of the
// setting, made anywhere, unpins. While masked, `showSparkles` lets three small
// sparkles twinkle above the end of the text (steady when the desktop asks for less
// motion).
Item {
    id: root

    // The address text; null or undefined when there is none.
    property var ip: undefined
    property font font: Qt.font({ family: Theme.uiFontFamily, pixelSize: 13 })
    property bool showSparkles: false
    property color color: Theme.textPrimary

    readonly property bool maskEnabled: NetworkPrivacy.maskEnabled
    readonly property bool reduceMotion: NetworkPrivacy.reduceMotion
    readonly property bool hovering: mouse.containsMouse
    property bool pinned: false
    readonly property bool hidden: maskEnabled && !hovering && !pinned
    readonly property bool hasAddress: ip !== undefined && ip !== null
    readonly property string shownText: NetworkPrivacy.shownText(hasAddress ? ip : null, hidden)
    readonly property bool sparklesShown: hidden && showSparkles && hasAddress

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Connections {
        target: NetworkPrivacy
        function onMaskEnabledChanged() { root.pinned = false }
    }

    Text {
        id: label
        objectName: "address"
        width: root.width
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: root.shownText
        textFormat: Text.PlainText
        font: root.font
        color: root.color
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.max(1, Math.floor(root.font.pixelSize * 0.75))
        minimumPointSize: Math.max(1, root.font.pointSize * 0.75)
    }

    SparkleField {
        objectName: "sparkles"
        visible: root.sparklesShown
        reduceMotion: root.reduceMotion
        // Its centre sits on the text's top trailing corner, 8 to the right and 5 up.
        x: Math.min(label.contentWidth, root.width) + 8 - width / 2
        y: -5 - height / 2
        positions: [Qt.vector3d(0, 2, 4), Qt.vector3d(10, -2, 5), Qt.vector3d(20, 1, 3)]
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.pinned = !root.pinned
    }

    ToolTip.visible: hovering && maskEnabled
    ToolTip.delay: 600
    ToolTip.text: maskEnabled ? (Texts.language === "" ? "" : Texts.t("privacy.revealHint")) : ""
    Accessible.role: Accessible.StaticText
    Accessible.name: hidden ? (Texts.language === "" ? "" : Texts.t("privacy.hiddenIP")) : shownText
    Accessible.description: maskEnabled ? (Texts.language === "" ? "" : Texts.t("privacy.revealHint")) : ""

    // The twinkling sparkles: one per (x, y, size), each fading and growing between
    // (0.25, 0.7) and (0.95, 1.0), out of step with each other.
    component SparkleField: Item {
        id: field
        property bool reduceMotion: false
        property var positions: []
        width: 1
        height: 1
        enabled: false

        Repeater {
            model: field.positions
            delegate: SymbolIcon {
                id: sparkle
                required property var modelData
                required property int index
                name: "sparkle"
                size: modelData.z
                font.weight: Font.Bold
                color: Theme.withOpacity(Theme.systemTeal, 0.75)
                x: modelData.x - width / 2
                y: modelData.y - height / 2
                opacity: field.reduceMotion ? 0.95 : 0.25
                scale: field.reduceMotion ? 1.0 : 0.7

                // Only while its window is the active one: a window left open behind
                // others would otherwise redraw for the twinkle many times a second.
                SequentialAnimation {
                    objectName: "twinkle"
                    running: !field.reduceMotion && field.visible && field.Window.active
                    PauseAnimation { duration: sparkle.index * 220 }
                    SequentialAnimation {
                        loops: Animation.Infinite
                        ParallelAnimation {
                            NumberAnimation { target: sparkle; property: "opacity"; from: 0.25; to: 0.95; duration: 1100; easing.type: Easing.InOutQuad }
                            NumberAnimation { target: sparkle; property: "scale"; from: 0.7; to: 1.0; duration: 1100; easing.type: Easing.InOutQuad }
                        }
                        ParallelAnimation {
                            NumberAnimation { target: sparkle; property: "opacity"; from: 0.95; to: 0.25; duration: 1100; easing.type: Easing.InOutQuad }
                            NumberAnimation { target: sparkle; property: "scale"; from: 1.0; to: 0.7; duration: 1100; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }
        }
    }
}
