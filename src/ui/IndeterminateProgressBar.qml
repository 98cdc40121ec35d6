import QtQuick
import Brinmoor

// The endless bar: a short glowing runner in the brand gradient that sweeps from left
// to right every 1.4 seconds. `seconds` is the clock (seconds since 1 January 2001);
// it follows the display frames while `running`.
Item {
    id: root

    property bool running: visible
    property real seconds: Theme.referenceSeconds()

    readonly property real phase: Theme.progressPhase(seconds)
    readonly property real runnerWidth: Theme.progressRunnerWidth(width)
    readonly property real runnerX: Theme.progressRunnerX(phase, width)

    implicitWidth: 240
    implicitHeight: 6

    FrameAnimation {
        running: root.running
        onTriggered: root.seconds = Theme.referenceSeconds()
    }

    Item {
        anchors.fill: parent
        clip: true

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.withOpacity(Theme.labelColor, 0.1)
            antialiasing: true
        }
        SoftShadow {
            x: runner.x - extent
            y: runner.y - extent
            width: runner.width + 2 * extent
            height: runner.height + 2 * extent
            color: Theme.withOpacity(Theme.brandAccent, 0.5)
            radius: 6
            visible: runner.width > 0
        }
        StyleShape {
            id: runner
            x: root.runnerX
            width: root.runnerWidth
            height: parent.height
            fillStart: Theme.brandAccent
            fillEnd: Theme.brandPurple
            fillStartPoint: Qt.point(0, 0)
            fillEndPoint: Qt.point(1, 1)
        }
    }
}
