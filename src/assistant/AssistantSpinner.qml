import QtQuick
import QtQuick.Shapes
import Brinmoor

// The turning arc that shows the assistant is waiting for an answer: a faint ring and a
// quarter arc on it in `color`.
Item {
    id: root
    property bool running: visible
    property color color: Theme.brandAccent

    implicitWidth: 20
    implicitHeight: 20

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.withOpacity(root.color, 0.25)
            strokeWidth: 2.5
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: root.width / 2 - 1.5; radiusY: root.height / 2 - 1.5
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: 2.5
            capStyle: ShapePath.RoundCap
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: root.width / 2 - 1.5; radiusY: root.height / 2 - 1.5
                startAngle: -90; sweepAngle: 110
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
            running: root.running
        }
    }
}
