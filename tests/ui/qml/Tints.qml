import QtQuick
import Brinmoor

Item {
    width: 600
    height: 200
    property alias plain: plain
    property alias inScreen: inScreen
    property alias deep: deep
    property alias prominent: prominent
    property alias secondary: secondary
    property alias screen: screen
    property alias elsewhere: elsewhere
    readonly property color screenTint: screen.ModuleTint.color

    Item {
        id: elsewhere
        LiquidPrimaryButton { id: plain; text: "Plain" }
    }
    Item {
        id: screen
        y: 60
        ModuleTint.color: "#ff9500"
        Row {
            spacing: 10
            LiquidPrimaryButton { id: inScreen; text: "Scan" }
            Item {
                width: deep.width; height: deep.height
                Item { GradientButton { id: deep; text: "Deep" } }
            }
            ProminentGlassButton { id: prominent; text: "Delete"; tint: "#ff3b30" }
            SecondaryGlassButton { id: secondary; text: "Cancel" }
        }
    }
}
