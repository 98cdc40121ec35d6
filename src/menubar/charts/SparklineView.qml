import QtQuick
import QtQuick.Shapes
import Brinmoor

// A short history as a line over a shaded area, drawn in the whole size the container
// gives it; `maxValue` below 0 scales to the largest value. Fewer than two values draw
// nothing. Nothing is drawn outside the view's bounds.
Item {
    id: root

    property var values: []
    property color tint: Theme.brandAccent
    property real maxValue: -1

    clip: true

    SparklineGeometry {
        id: geometry
        values: root.values
        maxValue: root.maxValue
        width: root.width
        height: root.height
    }

    Shape {
        anchors.fill: parent
        visible: geometry.drawn
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillRule: ShapePath.WindingFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: 0; y2: root.height
                GradientStop { position: 0; color: Theme.withOpacity(root.tint, 0.35) }
                GradientStop { position: 1; color: Theme.withOpacity(root.tint, 0.02) }
            }
            PathPolyline { path: geometry.area }
        }
        ShapePath {
            strokeColor: root.tint
            strokeWidth: 1.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathPolyline { path: geometry.line }
        }
    }
}
