import QtQuick
import QtQuick.Layouts
import Brinmoor

// Before the first scan: what the module does, the note that tasks leave the user's
// data alone, and one tile per maintenance task in a grid that wraps into as many
// columns of at least 235 points as fit.
Column {
    id: root
    property var tasks: []
    spacing: 28

    readonly property int columns: Math.max(1, Math.floor((width + 14) / (235 + 14)))
    readonly property real tileWidth: (width - (columns - 1) * 14) / columns

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(500, root.width)
        topPadding: 4
        text: Texts.t("opt.intro")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.uiFontFamily
        font.pixelSize: Theme.fontCallout
        color: Theme.textSecondary
    }

    BrinmoorCard {
        width: root.width
        RowLayout {
            width: parent.width
            spacing: 10
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 14
                Layout.topMargin: 14
                name: "checkmark.shield.fill"
                size: Theme.fontCallout + 2
                color: Theme.systemGreen
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                Layout.rightMargin: 14
                text: Texts.t("opt.tasks.note")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
        }
    }

    Column {
        width: root.width
        spacing: 14
        Text {
            text: Texts.t("opt.checked.title")
            textFormat: Text.PlainText
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontTitle3
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Grid {
            objectName: "taskGrid"
            columns: root.columns
            columnSpacing: 14
            rowSpacing: 14
            Repeater {
                model: root.tasks
                delegate: BrinmoorCard {
                    id: tile
                    required property var modelData
                    objectName: "tile-" + modelData.id
                    width: root.tileWidth
                    RowLayout {
                        width: tile.width
                        spacing: 12
                        IconTile {
                            Layout.margins: 14
                            Layout.rightMargin: 0
                            systemImage: tile.modelData.icon
                            color: Theme.systemOrange
                            size: 40
                        }
                        Column {
                            Layout.fillWidth: true
                            Layout.rightMargin: 14
                            spacing: 3
                            Row {
                                width: parent.width
                                spacing: 5
                                Text {
                                    objectName: "taskName"
                                    anchors.verticalCenter: parent.verticalCenter
                                    // A long name (German) wraps instead of running under the card's edge.
                                    width: Math.min(implicitWidth, parent.width - (lock.visible ? lock.width + parent.spacing : 0))
                                    wrapMode: Text.Wrap
                                    text: Texts.t("maint." + tile.modelData.id + ".name")
                                    textFormat: Text.PlainText
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontHeadline
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                OptimizationLockMark {
                                    id: lock
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: tile.modelData.requiresAdmin
                                }
                            }
                            Text {
                                width: parent.width
                                text: Texts.t("maint." + tile.modelData.id + ".detail")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.family: Theme.uiFontFamily
                                font.pixelSize: Theme.fontCaption
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
        }
        Text {
            width: parent.width
            text: Texts.t("opt.checked.note")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.uiFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
}
