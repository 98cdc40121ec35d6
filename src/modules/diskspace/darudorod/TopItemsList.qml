import QtQuick
import QtQuick.Controls
import Brinmoor

// The card beside the bubble map: the entries of the level, largest first, each with
// its colour, name, share bar and size. The header counts `entries` and the list
// scrolls through every one of them (rows are made as they come into view); each share
// is taken of their whole size. A click on a row emits `select`; the right button
// offers the file manager and the Trash.
BrinmoorCard {
    id: root

    property var entries: []
    property int totalCount: entries.length
    property real totalBytes: {
        let sum = 0
        for (let i = 0; i < entries.length; ++i)
            sum += entries[i].sizeBytes
        return sum
    }

    signal select(var entry)
    signal reveal(string path)
    signal trash(string path)

    function share(entry) {
        return root.totalBytes > 0 ? entry.sizeBytes / root.totalBytes : 0
    }

    Item {
        Row {
            id: header
            x: 12
            y: 12
            width: parent.width - 24
            height: Math.max(title.implicitHeight, 18)
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "list.number"
                size: 13
                color: Theme.textSecondary
            }
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 13 - count.implicitWidth - 16
                text: Texts.t("space.largest")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                id: count
                objectName: "listCount"
                anchors.verticalCenter: parent.verticalCenter
                text: String(root.totalCount)
                textFormat: Text.PlainText
                font.family: Theme.digitsFontFamily
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }

        ListView {
            id: scroller
            objectName: "rowList"
            x: 12
            anchors.top: header.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: parent.width - 24
            clip: true
            spacing: 6
            boundsBehavior: Flickable.StopAtBounds
            model: root.entries
            ScrollBar.vertical: ScrollBar { objectName: "rowScrollBar" }
            delegate: Item {
                id: row
                required property var modelData
                objectName: "topRow"
                width: scroller.width
                height: line.implicitHeight + 8

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -2
                    radius: 6
                    color: Theme.withOpacity(Theme.labelColor, rowMouse.containsMouse ? 0.06 : 0)
                }
                Row {
                    id: line
                    y: 4
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8; height: 8; radius: 4
                        color: row.modelData.color
                    }
                    Column {
                        // The dot, the flexible gap of at least 6, the size and the three spaces between.
                        width: line.width - 8 - 6 - sizeLabel.implicitWidth - 3 * line.spacing
                        spacing: 2
                        Text {
                            objectName: "rowName"
                            width: parent.width
                            text: Texts.oneLine(row.modelData.name)
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textPrimary
                        }
                        HeatBar {
                            objectName: "rowShare"
                            width: parent.width
                            height: 3
                            fraction: root.share(row.modelData)
                            tint: row.modelData.color
                        }
                    }
                    Item { width: 6; height: 1 }
                    Text {
                        id: sizeLabel
                        objectName: "rowSize"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.sizeText
                        textFormat: Text.PlainText
                        font.family: Theme.digitsFontFamily
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textSecondary
                    }
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (event) => {
                        if (event.button === Qt.RightButton)
                            rowMenu.popup()
                        else
                            root.select(row.modelData)
                    }
                }
                DiskEntryMenu {
                    id: rowMenu
                    entry: row.modelData
                    offersOpen: false
                    onReveal: (path) => root.reveal(path)
                    onTrash: (path) => root.trash(path)
                }
            }
        }
    }
}
