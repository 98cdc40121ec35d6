import QtQuick
import Brinmoor

// The faint rounded box the vitals sections put their rows in: a column of rows with
// 8 points between them, 10 points inside the box's edge.
Rectangle {
    id: root
    default property alias rows: column.data

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Theme.withOpacity(Theme.textPrimary, 0.05)

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 8
    }
}
