import QtQuick
import Brinmoor

// A small segmented control in a frosted capsule. `items` are the choices in order
// (texts, numbers, or objects with an `id`), `title(item)` gives each segment's
// already localized text, and `selection` is the chosen item. A click emits
// `activated(item)` and leaves `selection` alone: the owner sets it, so a binding of
// `selection` to the owner's state keeps holding after a click. A selection that
// is not among the items marks no segment and draws no glider. The glider slides to a
// clicked segment; an outside change of `selection` moves it at once.
Item {
    id: root

    property var items: []
    property var selection
    property var title: function (item) { return String(item) }

    signal activated(var item)

    function identity(item) {
        return (item !== null && typeof item === "object" && item.id !== undefined) ? item.id : item
    }
    readonly property int selectedIndex: {
        const list = root.items || []
        const wanted = identity(root.selection)
        for (let i = 0; i < list.length; ++i) {
            if (identity(list[i]) === wanted)
                return i
        }
        return -1
    }
    // The selected segment's item; each segment puts itself here when it becomes the
    // selected one.
    property Item selectedSegment: null
    onSelectedIndexChanged: if (selectedIndex < 0) selectedSegment = null

    readonly property bool gliderShown: glider.shown
    property bool _animateGlider: false

    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6

    StyleShape {
        anchors.fill: parent
        radius: -1
        fillStart: Theme.cardMaterial
        rimWidth: 0.5
        rimTop: Qt.rgba(1, 1, 1, 0.1)
        rimBottom: Qt.rgba(1, 1, 1, 0.1)
    }

    SoftShadow {
        objectName: "gliderShadow"
        anchors.fill: glider
        anchors.margins: -extent
        visible: glider.shown
        color: Qt.rgba(0, 0, 0, 0.22)
        radius: 3
        offsetY: 1
        cornerRadius: -1
    }
    StyleShape {
        id: glider
        objectName: "glider"
        // Whether the glider is on screen.
        property bool shown: root.selectedSegment !== null
        visible: shown
        x: shown ? row.x + root.selectedSegment.x : 0
        y: row.y
        width: shown ? root.selectedSegment.width : 0
        height: row.height
        radius: -1
        fillStart: Theme.dark ? Qt.rgba(0.30, 0.31, 0.34, 0.92) : Qt.rgba(1, 1, 1, 0.94)
        rimWidth: 0.7
        rimTop: Qt.rgba(1, 1, 1, 0.2)
        rimBottom: Qt.rgba(1, 1, 1, 0.2)
        sheenColor: Qt.rgba(1, 1, 1, 0.1)
        sheenEnd: 0.5
        sheenOverRim: true

        Behavior on x {
            enabled: root._animateGlider
            NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
        }
        Behavior on width {
            enabled: root._animateGlider
            NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
        }
    }
    Timer {
        id: settle
        interval: 350
        onTriggered: root._animateGlider = false
    }

    Row {
        id: row
        x: 3
        y: 3
        spacing: 2

        Repeater {
            id: repeater
            model: root.items

            delegate: Item {
                id: segment
                required property var modelData
                required property int index
                readonly property bool isSelected: index === root.selectedIndex
                onIsSelectedChanged: if (isSelected) root.selectedSegment = segment
                Component.onCompleted: if (isSelected) root.selectedSegment = segment

                implicitWidth: text.implicitWidth + 24
                implicitHeight: text.implicitHeight + 12
                width: implicitWidth
                height: implicitHeight

                Text {
                    id: text
                    anchors.centerIn: parent
                    text: root.title(segment.modelData)
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: 12
                    font.weight: segment.isSelected ? Font.DemiBold : Font.Normal
                    color: segment.isSelected ? Theme.textPrimary : Theme.textSecondary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        root._animateGlider = true
                        settle.restart()
                        root.activated(segment.modelData)
                    }
                }
                Accessible.role: Accessible.PageTab
                Accessible.name: text.text
                Accessible.selected: isSelected
            }
        }
    }
}
