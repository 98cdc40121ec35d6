import QtQuick
import QtQuick.Shapes
import Brinmoor

// A small turning arc for work of unknown length.
Item {
    id: root
    property bool running: visible
    property color color: Theme.textSecondary

    implicitWidth: 14
    implicitHeight: 14

    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.withOpacity(root.color, 0.25)
            strokeWidth: 2
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: root.width / 2 - 1; radiusY: root.height / 2 - 1
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: 2
            capStyle: ShapePath.RoundCap
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: root.width / 2 - 1; radiusY: root.height / 2 - 1
                startAngle: -90; sweepAngle: 100
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
            running: root.running
        }
    }
}
