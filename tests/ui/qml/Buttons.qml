import QtQuick
import Brinmoor

Row {
    spacing: 30
    padding: 30
    property alias enabledButton: on
    property alias disabledButton: off
    property alias liquid: liquid
    property alias group: group
    property alias groupRow: groupRow
    GradientButton { id: on; text: "Enabled" }
    GradientButton { id: off; text: "Disabled"; enabled: false }
    LiquidPrimaryButton { id: liquid; text: "Go" }
    GlassGroup {
        id: group
        spacing: 8
        Row {
            id: groupRow
            spacing: 8
            SecondaryGlassButton { text: "One" }
            SecondaryGlassButton { text: "Two" }
        }
    }
}
