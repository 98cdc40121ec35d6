import QtQuick
import QtQuick.Controls
import Brinmoor

// The findings: the summary card, the assistant's choice, the action bar, the done
// box, one section per category (its rows below it when open), what the categories
// mean, and the safety note. One list view, so tens of thousands of rows stay light.
ListView {
    id: root
    required property SmartScanViewModel vm
    signal confirmRequested()

    readonly property real side: 24
    property bool explainOpen: false

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: vm.list
    reuseItems: true
    cacheBuffer: 400

    // A new state (findings, a finished clean) is shown from the top.
    Connections {
        target: root.vm
        function onStateChanged() { root.positionViewAtBeginning() }
    }

    header: Column {
        // The header grows once its parts are laid out: stay at the top while there.
        onImplicitHeightChanged: if (root.contentY <= root.originY + 1 || root.count === 0 || root.contentY < 0)
                                     Qt.callLater(root.positionViewAtBeginning)
        x: root.side
        width: root.width - 2 * root.side
        topPadding: root.side
        bottomPadding: 16
        spacing: 16

        // Summary card.
        BrinmoorCard {
            id: summary
            objectName: "summaryCard"
            width: parent.width
            padding: 16
            readonly property double total: root.vm.totalSize
            readonly property double safe: root.vm.safeSize
            readonly property double review: Math.max(0, total - safe)
            readonly property double fraction: total > 0 ? safe / total : 0
            Column {
                spacing: 12
                Item {
                    width: parent.width
                    height: Math.max(left.implicitHeight, right.implicitHeight)
                    Column {
                        id: left
                        spacing: 2
                        Text {
                            text: Texts.bytes(summary.total)
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 34
                            font.bold: true
                            color: Theme.textPrimary
                        }
                        Text {
                            text: Texts.t("smart.items.summary", [root.vm.itemCount, root.vm.groupCount])
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                    Column {
                        id: right
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Row {
                            anchors.right: parent.right
                            spacing: 4
                            SymbolIcon { name: "checkmark.shield.fill"; size: 11; color: Theme.systemGreen }
                            Text {
                                text: Texts.t("smart.items.safe", [Texts.bytes(summary.safe)])
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontCaption
                                font.weight: Font.Medium
                                color: Theme.systemGreen
                            }
                        }
                        Row {
                            objectName: "reviewLine"
                            anchors.right: parent.right
                            visible: summary.review >= 1
                            spacing: 4
                            SymbolIcon { name: "exclamationmark.triangle.fill"; size: 11; color: Theme.systemOrange }
                            Text {
                                text: Texts.t("smart.items.review", [Texts.bytes(summary.review)])
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontCaption
                                font.weight: Font.Medium
                                color: Theme.systemOrange
                            }
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: 6
                    Rectangle {
                        id: safeBar
                        height: 6
                        radius: 3
                        width: Math.max(4, summary.fraction * (parent.width - 2))
                        color: Theme.withOpacity(Theme.systemGreen, 0.75)
                    }
                    Rectangle {
                        x: safeBar.width + 2
                        height: 6
                        radius: 3
                        width: Math.max(0, parent.width - x)
                        color: Theme.withOpacity(Theme.systemOrange, 0.65)
                    }
                }
            }
        }

        // What the assistant chose.
        Rectangle {
            visible: root.vm.aiSelectedCategories.length > 0
            width: parent.width
            height: aiRow.implicitHeight + 16
            radius: 10
            color: Theme.withOpacity(Theme.brandAccent, 0.1)
            Row {
                id: aiRow
                x: 12; y: 8
                spacing: 6
                SymbolIcon { name: "sparkles"; size: 13; color: Theme.brandAccent }
                Text {
                    text: Texts.t("smart.zelvie.selected")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
                Text {
                    text: root.vm.aiSelectedCategories.join(" · ")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    font.weight: Font.DemiBold
                    color: Theme.brandAccent
                }
            }
        }

        // Action bar.
        Item {
            width: parent.width
            height: bar.implicitHeight
            Row {
                id: bar
                spacing: 10
                SecondaryGlassButton {
                    objectName: "rescan"
                    symbol: "arrow.clockwise"
                    text: Texts.t("smart.action.rescan")
                    onClicked: root.vm.scan()
                }
                SecondaryGlassButton {
                    objectName: "selectAll"
                    text: Texts.t("smart.action.selectAll")
                    onClicked: root.vm.selectAll()
                }
                SecondaryGlassButton {
                    objectName: "deselectAll"
                    text: Texts.t("smart.action.deselectAll")
                    onClicked: root.vm.deselectAll()
                }
                SecondaryGlassButton {
                    id: shredButton
                    objectName: "shredSelected"
                    text: Texts.t("smart.action.shredSelected")
                    enabled: root.vm.selectedCount > 0
                    onClicked: root.confirmRequested()
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.t("smart.confirm.actionShred")
                }
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, parent.width - bar.width - 10)
                horizontalAlignment: Text.AlignRight
                // Longer languages take a second line rather than lose the end.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: Texts.t("smart.action.useZelvie")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textTertiary
            }
        }

        // Done box.
        Rectangle {
            objectName: "doneBox"
            visible: root.vm.state === "done"
            width: parent.width
            height: doneColumn.implicitHeight + 28
            radius: 12
            color: Theme.withOpacity(Theme.systemGreen, 0.12)
            Column {
                id: doneColumn
                x: 14; y: 14
                width: parent.width - 28
                spacing: 6
                Item {
                    width: parent.width
                    height: Math.max(doneText.implicitHeight, emptyTrash.visible ? emptyTrash.implicitHeight : 0)
                    SymbolIcon {
                        id: doneMark
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark.circle.fill"
                        size: 15
                        color: Theme.systemGreen
                    }
                    Text {
                        id: doneText
                        objectName: "doneText"
                        anchors.left: doneMark.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - doneMark.width - 10 - (emptyTrash.visible ? emptyTrash.width + 10 : 0)
                        wrapMode: Text.WordWrap
                        text: root.vm.lastCleanMode === "permanent" ? Texts.t("smart.done.deleted", [root.vm.removedCount])
                            : root.vm.lastCleanMode === "shred" ? Texts.t("smart.done.shredded", [root.vm.removedCount])
                            : root.vm.purgedCount === 0 ? Texts.t("smart.done.trash", [root.vm.removedCount])
                            : root.vm.purgedCount === root.vm.removedCount
                                ? Texts.t("smart.done.purgedOnly", [root.vm.purgedCount, Texts.bytes(root.vm.purgedBytes)])
                            : Texts.t("smart.done.trashPurged", [root.vm.removedCount - root.vm.purgedCount,
                                                                 root.vm.purgedCount, Texts.bytes(root.vm.purgedBytes)])
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontCallout
                        color: Theme.textPrimary
                    }
                    SecondaryGlassButton {
                        id: emptyTrash
                        objectName: "emptyTrash"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.vm.lastCleanMode === "trash"
                        text: Texts.t("mb.emptyTrash")
                        onClicked: root.vm.emptyTrash()
                    }
                }
                Text {
                    objectName: "cleanNote"
                    visible: root.vm.hasCleanNote
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: root.vm.cleanNote
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
            }
        }
    }

    delegate: Loader {
        id: row
        required property int index
        required property var model
        required property string kind
        x: root.side
        width: root.width - 2 * root.side
        sourceComponent: kind === "section" ? sectionComponent : itemComponent
        Component {
            id: sectionComponent
            CategorySection {
                width: row.width
                vm: root.vm
                first: row.index === 0
                category: row.model.category
                categoryName: row.model.categoryName
                icon: row.model.icon
                warning: row.model.warning
                itemCount: row.model.itemCount
                selectedCount: row.model.selectedCount
                allSelected: row.model.allSelected
                totalBytes: row.model.totalBytes
                fraction: row.model.fraction
                expanded: row.model.expanded
                aiSelected: row.model.aiSelected
            }
        }
        Component {
            id: itemComponent
            ItemRow {
                width: row.width
                vm: root.vm
                itemId: row.model.itemId
                name: row.model.name
                path: row.model.path
                sizeBytes: row.model.sizeBytes
                safe: row.model.safe
                selected: row.model.selected
                warning: row.model.warning
                lastInGroup: row.model.lastInGroup
            }
        }
    }

    footer: Column {
        x: root.side
        width: root.width - 2 * root.side
        topPadding: 16
        bottomPadding: root.side
        spacing: 16

        Column {
            width: parent.width
            spacing: 6
            Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.explainOpen ? "chevron.down" : "chevron.right"
                    size: 10
                    color: Theme.textSecondary
                }
                Text {
                    text: Texts.t("smart.explain.button")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.explainOpen = !root.explainOpen
                    }
                }
            }
            Column {
                visible: root.explainOpen
                width: parent.width
                topPadding: 4
                spacing: 6
                Repeater {
                    model: root.explainOpen ? root.vm.categoryTable() : []
                    delegate: Column {
                        required property var modelData
                        width: parent.width
                        topPadding: 2
                        bottomPadding: 2
                        spacing: 1
                        Text {
                            text: modelData.name
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontBody
                            color: Theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: modelData.description
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: Texts.t("smart.safeNote")
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
}
