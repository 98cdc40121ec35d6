import QtQuick
import Brinmoor

// The rounded panel screens put their groups of content on. It takes the size of its
// one content item (which it also stretches to its own size), adds no padding of its
// own unless `padding` is set, and clips the content to its rounded shape. From back
// to front: the two shadows, the tint, the material, the content, the border. The tint follows
// "app.glass" and the appearance through Theme, so every card restyles at once.
Item {
    id: root

    default property alias content: holder.data
    property real padding: 0

    readonly property real tintAmount: Theme.cardTintAmount
    readonly property color tint: Theme.cardTint
    readonly property color material: Theme.cardMaterial
    // The corners' radius: the theme's, unless a card is given its own. The shadows,
    // the fill, the rim and the content's clip all follow it.
    property real radius: Theme.cardRadius
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + 2 * padding
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + 2 * padding

    // The shadows and the rim of a tall card (a long list) are drawn in slices, and its
    // content straight, without the layer: each would be an image of the card's full size.
    readonly property bool tall: height > root.maximumLayerHeight
    readonly property real maximumLayerHeight: 2048

    CardSlices {
        id: shadows
        readonly property real extent: Math.max(Theme.cardShadowFar.radius * 1.5 + Math.abs(Theme.cardShadowFar.y),
                                                Theme.cardShadowNear.radius * 1.5 + Math.abs(Theme.cardShadowNear.y)) + 2
        anchors.fill: parent
        anchors.margins: -extent
        cap: 2 * extent + root.radius
        sliced: root.tall
        piece: Item {
            SoftShadow {
                anchors.fill: parent
                anchors.margins: shadows.extent - extent
                color: Theme.cardShadowFar.color
                radius: Theme.cardShadowFar.radius
                offsetY: Theme.cardShadowFar.y
                cornerRadius: root.radius
            }
            SoftShadow {
                anchors.fill: parent
                anchors.margins: shadows.extent - extent
                color: Theme.cardShadowNear.color
                radius: Theme.cardShadowNear.radius
                offsetY: Theme.cardShadowNear.y
                cornerRadius: root.radius
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.tint
        antialiasing: true
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.material
        antialiasing: true
    }
    // The content is clipped to the card's rounded outline, antialiased, so nothing
    // translucent shows in the square corners outside the rim: it is drawn into a layer
    // that is masked with the card's shape (a shader under a graphics API; under the
    // software scene graph, where layers are images, the corners are cleared from it).
    Item {
        id: clipper
        objectName: "cardClip"
        anchors.fill: parent
        readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
        // Known once the card is in a window.
        readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Unknown && !software
        layer.enabled: root.radius > 0 && !root.tall
        layer.smooth: true
        layer.effect: shaded ? Qt.createComponent("CardRoundMask.qml") : null
        Item {
            id: holder
            anchors.fill: parent
            anchors.margins: root.padding
            clip: true
        }
        CornerMask {
            anchors.fill: parent
            radius: root.radius
            visible: clipper.software && clipper.layer.enabled
        }
    }
    Binding {
        target: root.contentItem
        property: "width"
        value: holder.width
        when: root.contentItem !== null
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: root.contentItem
        property: "height"
        value: holder.height
        when: root.contentItem !== null
        restoreMode: Binding.RestoreNone
    }
    CardSlices {
        anchors.fill: parent
        cap: 2 * root.radius + 2
        sliced: root.tall
        piece: StyleShape {
            radius: root.radius
            rimWidth: Theme.cardBorderWidth
            rimTop: Theme.cardBorderTop
            rimBottom: Theme.cardBorderBottom
        }
    }
}
