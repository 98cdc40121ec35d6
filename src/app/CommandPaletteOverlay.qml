import QtQuick
import QtQuick.Controls
import Brinmoor

// The command palette over the whole window: a search field, then the modules and the
// three commands narrowed by what is typed. Return runs the first row; Escape, a click
// beside the card or running an entry closes it.
Item {
    id: root
    required property MainWindowModel model
    readonly property CommandPalette palette: model.palette

    // The dimmed backdrop: a click closes.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.28)
        TapHandler { onTapped: root.model.closePalette() }
    }

    Item {
        id: card
        anchors.centerIn: parent
        width: 480
        height: column.implicitHeight

        SoftShadow {
            anchors.fill: parent
            anchors.margins: -extent
            color: Qt.rgba(0, 0, 0, 0.35)
            radius: 28
            offsetY: 14
            cornerRadius: 20
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.windowColor
            border.width: 0.8
            border.color: Qt.rgba(1, 1, 1, 0.16)
        }
        TapHandler {} // clicks on the card do not reach the backdrop

        Column {
            id: column
            width: parent.width

            Row {
                id: searchRow
                width: parent.width
                padding: 14
                spacing: 8
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 15
                    color: Theme.textSecondary
                }
                TextField {
                    id: field
                    anchors.verticalCenter: parent.verticalCenter
                    width: searchRow.width - 28 - 15 - escHint.width - 16
                    placeholderText: Texts.t("palette.placeholder")
                    placeholderTextColor: Theme.textTertiary
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    background: Item {}
                    text: root.palette.query
                    onTextEdited: root.palette.query = text
                    onAccepted: root.model.submitPalette()
                    Keys.onEscapePressed: root.model.closePalette()
                    Component.onCompleted: Qt.callLater(() => field.forceActiveFocus())
                }
                Rectangle {
                    id: escHint
                    anchors.verticalCenter: parent.verticalCenter
                    width: escText.implicitWidth + 10
                    height: escText.implicitHeight + 4
                    radius: 4
                    color: Theme.withOpacity(Theme.textPrimary, 0.08)
                    Text {
                        id: escText
                        anchors.centerIn: parent
                        text: "esc"
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: Theme.textTertiary
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 0.5
                color: Theme.withOpacity(Theme.textPrimary, 0.08)
            }
            // Nothing matches: say so instead of an empty box.
            Text {
                objectName: "paletteNoMatch"
                visible: root.palette.count === 0
                width: parent.width
                topPadding: 14
                bottomPadding: 14
                horizontalAlignment: Text.AlignHCenter
                text: Texts.language === "" ? "" : Texts.t("palette.noMatch")
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.textSecondary
            }
            ListView {
                id: list
                visible: root.palette.count > 0
                width: parent.width
                height: Math.min(contentHeight + 16, 340)
                topMargin: 8
                bottomMargin: 8
                leftMargin: 8
                rightMargin: 8
                spacing: 2
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.palette
                delegate: AbstractButton {
                    id: row
                    required property int index
                    required property string title
                    required property string symbol
                    required property color tint
                    width: list.width - 16
                    height: 34
                    hoverEnabled: true
                    onClicked: root.model.runPaletteItem(index)
                    background: Rectangle {
                        radius: 8
                        color: row.hovered ? Theme.withOpacity(Theme.textPrimary, 0.06) : "transparent"
                    }
                    contentItem: Item {
                        IconTile {
                            id: tile
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            systemImage: row.symbol
                            color: row.tint
                            size: 22
                        }
                        Text {
                            anchors.left: tile.right
                            anchors.leftMargin: 10
                            anchors.right: ret.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textPrimary
                        }
                        SymbolIcon {
                            id: ret
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            name: "return"
                            size: 11
                            color: Theme.textTertiary
                        }
                    }
                }
            }
        }
    }
}
