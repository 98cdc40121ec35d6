import QtQuick
import QtQuick.Templates as T
import Brinmoor

// The limit row of an alert: a slider over `from`…`to` in steps of `step`, then the
// stored value as a whole number with its unit. The slider shows a value outside its
// range at its end, while the label shows it as stored; only moving the slider writes.
Row {
    id: root
    required property SettingsViewModel vm
    property real value: 0
    property real from: 0
    property real to: 1
    property real step: 1
    property string suffix: ""
    signal moved(real value)

    width: parent ? parent.width : implicitWidth
    spacing: 10

    SettingsSlider {
        objectName: "limitSlider"
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - valueLabel.width - root.spacing
        from: root.from
        to: root.to
        stepSize: root.step
        snapMode: T.Slider.SnapAlways
        value: root.value
        onMoved: root.moved(value)
    }
    Text {
        id: valueLabel
        objectName: "limitLabel"
        anchors.verticalCenter: parent.verticalCenter
        width: 52
        horizontalAlignment: Text.AlignRight
        text: root.vm.limitLabel(root.value, root.suffix)
        textFormat: Text.PlainText
        font.family: Theme.digitsFontFamily
        font.pixelSize: Theme.fontCaption
        color: Theme.textSecondary
    }
}
