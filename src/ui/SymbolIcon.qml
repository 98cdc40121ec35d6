import QtQuick
import Brinmoor

// A symbol by its design name ("scope", "broom.fill"), drawn from the icon font in
// `size` points. An unknown name draws nothing and warns.
Text {
    id: root
    property string name: ""
    property real size: 16

    readonly property bool known: name === "" || Symbols.has(name)

    text: Symbols.glyph(name)
    textFormat: Text.PlainText
    font.family: Symbols.fontFamily
    font.pixelSize: Math.max(1, size)
    color: Theme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter

    onNameChanged: if (!known) console.warn("SymbolIcon: no glyph for symbol", name)
    Component.onCompleted: if (!known) console.warn("SymbolIcon: no glyph for symbol", name)
}
