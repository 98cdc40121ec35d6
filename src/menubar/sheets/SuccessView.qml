import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brinmoor

// The progress sheet: the header with the last cleanup, the undo banner of the newest
// batch moved to the Trash, six statistic tiles, the bytes freed on each of the last 14
// days, the suggestions for the next step and Done. It is 640 wide and as high as its
// content; in a smaller window the sheet is cut to the window and its content scrolls.
Item {
    id: root
    property SuccessViewModel vm: SuccessViewModel {}

    signal dismissRequested()

    // A text in the current language; a binding that asks here follows a change of it.
    function t(key, args) {
        Texts.language
        return args === undefined ? Texts.t(key) : Texts.t(key, args)
    }
    function tint(name) {
        Theme.dark
        return Theme.named(name)
    }

    implicitWidth: 640
    implicitHeight: content.implicitHeight + 44

    Connections {
        target: root.vm
        function onDismissRequested() { root.dismissRequested() }
    }
    Component.onCompleted: vm.appeared()

    // The sheet's material, under all of its content.
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.windowColor
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.vm.done()
    }

    Flickable {
        id: scroller
        objectName: "successScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 44
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: content
            x: 22
            y: 22
            width: scroller.width - 44
            spacing: 18

            // Header: the tile, the title and when the last cleanup was.
            RowLayout {
                objectName: "successHeader"
                Layout.fillWidth: true
                spacing: 12
                IconTile {
                    systemImage: "chart.bar.fill"
                    color: Theme.brandAccent
                    selected: true
                    size: 38
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "successTitle"
                        text: root.t("progress.title")
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 22
                        font.bold: true
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "successSubtitle"
                        width: parent.width
                        text: root.vm.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textSecondary
                    }
                }
            }

            // Undo banner: present while the undo log holds an operation.
            BrinmoorCard {
                objectName: "undoBanner"
                visible: root.vm.hasUndo
                Layout.fillWidth: true
                padding: 10
                RowLayout {
                    spacing: 10
                    IconTile {
                        systemImage: "arrow.uturn.backward"
                        color: Theme.systemOrange
                        size: 26
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            text: root.t("undo.button")
                            textFormat: Text.PlainText
                            font.family: Theme.uiFontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        Text {
                            objectName: "undoSummary"
                            width: parent.width
                            text: root.vm.undoSummary
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                    SecondaryGlassButton {
                        objectName: "undoButton"
                        text: root.t("undo.button")
                        font.pixelSize: Theme.fontCaption + 1
                        onClicked: root.vm.undo()
                    }
                }
            }

            // What the last undo did, naming the operation it acted on.
            Text {
                objectName: "undoMessage"
                visible: text !== ""
                Layout.fillWidth: true
                text: root.vm.undoMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }

            // Statistics: two rows of three tiles sharing the width.
            GridLayout {
                objectName: "statTiles"
                Layout.fillWidth: true
                columns: 3
                columnSpacing: 12
                rowSpacing: 18
                Repeater {
                    model: root.vm.tiles
                    BrinmoorCard {
                        objectName: "statTile-" + model.key
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        padding: 12
                        Column {
                            spacing: 6
                            Row {
                                spacing: 5
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: model.symbol
                                    size: 11
                                    color: root.tint(model.tint)
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: model.title
                                    textFormat: Text.PlainText
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontCaption
                                    color: Theme.textSecondary
                                }
                            }
                            Text {
                                objectName: "statValue"
                                width: parent.width
                                text: model.value
                                textFormat: Text.PlainText
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 20
                                font.bold: true
                                color: Theme.textPrimary
                                maximumLineCount: 1
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 14
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            // The bytes freed per day, oldest at the left; an empty card without any.
            Column {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    text: root.t("progress.last14")
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                BrinmoorCard {
                    objectName: "dailyChart"
                    visible: root.vm.chartHasData
                    width: parent.width
                    padding: 12
                    Item {
                        id: chartArea
                        implicitHeight: 70
                        readonly property real columnWidth: (width - 5 * (bars.count - 1)) / Math.max(1, bars.count)
                        Repeater {
                            id: bars
                            model: root.vm.bars
                            Column {
                                objectName: "dayColumn"
                                x: index * (chartArea.columnWidth + 5)
                                y: chartArea.height - height
                                width: chartArea.columnWidth
                                spacing: 4
                                Rectangle {
                                    objectName: "dayBar"
                                    width: parent.width
                                    height: model.barHeight
                                    radius: 3
                                    color: Theme.withOpacity(Theme.textPrimary, 0.08)
                                    antialiasing: true
                                    // From the accent at the bottom to purple at the top.
                                    Rectangle {
                                        anchors.fill: parent
                                        visible: !model.faint
                                        radius: 3
                                        antialiasing: true
                                        gradient: Gradient {
                                            GradientStop { position: 0; color: Theme.brandPurple }
                                            GradientStop { position: 1; color: Theme.brandAccent }
                                        }
                                    }
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: model.label
                                    textFormat: Text.PlainText
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: 8
                                    color: Theme.textTertiary
                                }
                            }
                        }
                    }
                }
                BrinmoorCard {
                    objectName: "noCleanups"
                    visible: !root.vm.chartHasData
                    width: parent.width
                    Item {
                        implicitHeight: emptyText.implicitHeight + 36
                        Text {
                            id: emptyText
                            x: 12
                            y: 18
                            width: parent.width - 24
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: root.t("progress.noCleanups")
                            textFormat: Text.PlainText
                            font.family: Theme.uiFontFamily
                            font.pixelSize: Theme.fontCallout
                            color: Theme.textSecondary
                        }
                    }
                }
            }

            // Suggestions for the next step.
            Column {
                objectName: "recommendations"
                Layout.fillWidth: true
                spacing: 8
                Text {
                    text: root.t("progress.recommendations")
                    textFormat: Text.PlainText
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Repeater {
                    model: root.vm.recommendations
                    Rectangle {
                        objectName: "recommendation-" + model.key
                        width: parent.width
                        implicitHeight: recommendationRow.implicitHeight + 20
                        radius: 12
                        color: Theme.withOpacity(Theme.textPrimary, 0.05)
                        RowLayout {
                            id: recommendationRow
                            x: 10
                            y: 10
                            width: parent.width - 20
                            spacing: 10
                            IconTile {
                                systemImage: model.icon
                                color: root.tint(model.tint)
                                size: 26
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    width: parent.width
                                    text: model.title
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                Text {
                                    width: parent.width
                                    text: model.detail
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.family: Theme.uiFontFamily
                                    font.pixelSize: Theme.fontCaption
                                    color: Theme.textSecondary
                                }
                            }
                            SecondaryGlassButton {
                                objectName: "recommendationAction"
                                text: model.action
                                font.pixelSize: Theme.fontCaption + 1
                                onClicked: root.vm.perform(model.key)
                            }
                        }
                    }
                }
                Text {
                    objectName: "memoryResult"
                    visible: text !== ""
                    width: parent.width
                    text: root.vm.memoryResult
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                PrimaryActionButton {
                    objectName: "doneButton"
                    text: root.t("common.Done")
                    onClicked: root.vm.done()
                }
            }
        }
    }
}
