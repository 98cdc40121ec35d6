import QtQuick
import Brinmoor

// A tab of the settings window: its sections one below the other, inset by 16 and
// scrolling without a visible scroll bar.
Flickable {
    id: root
    default property alias sections: column.data
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 32
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16
    }
}
