import QtQuick
import QtQuick.Controls
import Brinmoor

// One permission group on the permissions card: its badge, title, counts and the
// initials of its first five apps. A press opens the group's page.
AbstractButton {
    id: tile
    required property string raw
    required property string title
    required property string symbol
    required property color groupColor
    required property int allowedCount
    required property string appCountText
    required property var initials
    required property int extraCount
    required property string help

    hoverEnabled: true
    implicitHeight: Math.max(112, content.implicitHeight + 24)
    Accessible.name: title
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: help

    background: Rectangle {
        radius: 14
        color: Qt.rgba(1, 1, 1, tile.hovered ? 0.08 : 0.05)
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 0.8
            border.color: Theme.withOpacity(Theme.textPrimary, 0.06)
        }
    }

    contentItem: Item {
        Column {
            id: content
            x: 12
            y: 12
            width: tile.width - 24
            spacing: 8

            Item {
                width: parent.width
                height: 30
                Rectangle {
                    width: 30
                    height: 30
                    radius: 9
                    color: Theme.withOpacity(tile.groupColor, 0.18)
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: tile.symbol
                        size: 14
                        color: tile.groupColor
                    }
                }
                SymbolIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    size: 10
                    color: Theme.textTertiary
                }
            }
            Text {
                objectName: "tileTitle"
                width: parent.width
                text: tile.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(Theme.fontCallout * 0.8)
                font.pixelSize: Theme.fontCallout
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Row {
                width: parent.width
                spacing: 5
                Text {
                    id: allowed
                    objectName: "tileAllowed"
                    text: Texts.t("privacy.allowedCount", [tile.allowedCount])
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption2
                    color: tile.allowedCount > 0 ? Theme.systemGreen : Theme.textSecondary
                }
                Text {
                    id: dot
                    text: "·"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textTertiary
                }
                Text {
                    objectName: "tileAppCount"
                    width: parent.width - allowed.width - dot.width - 10
                    text: tile.appCountText
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.round(Theme.fontCaption2 * 0.85)
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textSecondary
                }
            }
            Row {
                spacing: 8
                Row {
                    spacing: -4
                    Repeater {
                        objectName: "initials"
                        model: tile.initials
                        delegate: Rectangle {
                            required property string modelData
                            objectName: "initial"
                            width: 16
                            height: 16
                            radius: 8
                            color: Theme.withOpacity(Theme.textPrimary, 0.12)
                            border.width: 1
                            border.color: Theme.cardMaterial
                            Text {
                                anchors.centerIn: parent
                                text: modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 8
                                font.bold: true
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
                Text {
                    objectName: "extraCount"
                    visible: tile.extraCount > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: "+" + tile.extraCount
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textTertiary
                }
            }
        }
    }
}
