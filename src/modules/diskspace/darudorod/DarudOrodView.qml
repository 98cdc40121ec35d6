import QtQuick
import QtQuick.Controls
import Brinmoor

// The Darud Orod screen: the scope (home, a volume or chosen folders), the breadcrumbs
// of opened folders, the level on show as a bubble map beside its largest items, and
// the scan button. The screen keeps only the search text; everything else is the view
// model's. Every action that changes the level or the scope empties the search first.
Item {
    id: root
    required property DarudOrodViewModel vm

    property string query: ""

    readonly property string state_: vm ? vm.state : "idle"
    readonly property bool hasEntries: vm && vm.entryCount > 0
    readonly property int visibleCount: level.count

    // What the level shows for the query: the map's and the list's entries, the counts.
    DarudOrodSearch {
        id: level
        viewModel: root.vm
        query: root.query
    }
    Connections {
        target: root.vm
        function onFoldersChosen() { root.query = "" }
    }

    function openFolder(entry) {
        if (!entry || !entry.isDirectory)
            return
        root.query = ""
        root.vm.openEntry(entry)
    }

    Column {
        id: header
        width: parent.width
        padding: 24
        spacing: 3
        Text {
            text: Texts.t("module.Darud Orod")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 32
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: header.width - 48
            text: Texts.t("space.subtitle")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontCallout
            color: Theme.textSecondary
        }
    }

    ZelvieInlineBar {
        id: inlineBar
        objectName: "inlineBar"
        anchors.top: header.bottom
        width: parent.width
        height: implicitHeight
        hasContext: root.state_ === "ready" && root.hasEntries
    }

    // Scope row: the Volumes menu, the folder chooser and the search field.
    Item {
        id: scopeRow
        anchors.top: inlineBar.bottom
        x: 24
        width: parent.width - 48
        height: 30 + 4

        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -2
            spacing: 10
            SecondaryGlassButton {
                id: volumesButton
                objectName: "volumesButton"
                text: Texts.language === "" ? "" : Texts.t("large.volumes")
                onClicked: {
                    volumesMenu.volumes = root.vm.volumeItems()
                    volumesMenu.popup(volumesButton, 0, volumesButton.height + 2)
                }
                Menu {
                    id: volumesMenu
                    objectName: "volumesMenu"
                    property var volumes: []
                    MenuItem {
                        objectName: "menuHome"
                        text: Texts.t("space.home")
                        onTriggered: { root.query = ""; root.vm.scanHome() }
                    }
                    MenuSeparator {
                        objectName: "volumesDivider"
                        visible: volumesMenu.volumes.length > 0
                        height: visible ? implicitHeight : 0
                    }
                    Instantiator {
                        model: volumesMenu.volumes
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.title
                            onTriggered: { root.query = ""; root.vm.scanFolderPath(modelData.path) }
                        }
                        onObjectAdded: (index, object) => volumesMenu.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => volumesMenu.removeItem(object)
                    }
                }
            }
            SecondaryGlassButton {
                objectName: "chooseButton"
                text: Texts.t("space.chooseFolders")
                onClicked: root.vm.chooseFolders()
            }
        }

        // The search capsule.
        Item {
            id: search
            objectName: "search"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -2
            width: searchRow.implicitWidth + 20
            height: 26
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.withOpacity(Theme.labelColor, 0.06)
                border.color: Qt.rgba(1, 1, 1, 0.12)
                border.width: 0.7
                antialiasing: true
            }
            Row {
                id: searchRow
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: Theme.fontCaption + 1
                    color: Theme.textSecondary
                }
                TextInput {
                    id: searchField
                    objectName: "searchField"
                    anchors.verticalCenter: parent.verticalCenter
                    // Wide enough for its placeholder in every language.
                    width: Math.max(150, placeholder.implicitWidth + 2)
                    text: root.query
                    onTextEdited: root.query = text
                    clip: true
                    selectByMouse: true
                    font.family: Theme.uiFontFamily
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textPrimary
                    selectionColor: Theme.withOpacity(Theme.brandAccent, 0.35)
                    Text {
                        id: placeholder
                        objectName: "searchPlaceholder"
                        anchors.fill: parent
                        visible: searchField.text.length === 0
                        text: Texts.t("space.search")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: searchField.font
                        color: Theme.textTertiary
                    }
                }
                SymbolIcon {
                    id: clearButton
                    objectName: "clearSearch"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.query.length > 0
                    name: "xmark.circle.fill"
                    size: Theme.fontCaption + 1
                    color: Theme.textSecondary
                    MouseArea {
                        id: clearMouse
                        anchors.fill: parent
                        anchors.margins: -3
                        hoverEnabled: true
                        onClicked: root.query = ""
                    }
                    ToolTip.visible: clearMouse.containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: Texts.t("space.search.clear")
                }
            }
        }
    }

    // Breadcrumbs: the root crumb, then one crumb per opened folder.
    Item {
        id: crumbs
        objectName: "breadcrumbBar"
        anchors.top: scopeRow.bottom
        x: 24
        width: parent.width - 48
        visible: root.state_ !== "idle"
        height: visible ? 20 + 20 : 0

        Row {
            id: crumbRow
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - summaryLabel.width - 12
            spacing: 4
            clip: true
            Text {
                objectName: "rootCrumb"
                anchors.verticalCenter: parent.verticalCenter
                text: root.vm ? root.vm.rootTitle : ""
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCallout
                font.weight: Font.Medium
                color: root.vm && root.vm.breadcrumbs.length === 0 ? Theme.textPrimary : Theme.textSecondary
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: { root.query = ""; root.vm.goToTop() }
                }
            }
            Repeater {
                model: root.vm ? root.vm.breadcrumbs : []
                delegate: Row {
                    id: crumb
                    required property var modelData
                    required property int index
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.right"
                        size: Theme.fontCaption
                        color: Theme.textTertiary
                    }
                    Text {
                        objectName: "crumb"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.oneLine(crumb.modelData.name)
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCallout
                        font.weight: Font.Medium
                        color: crumb.index === root.vm.breadcrumbs.length - 1 ? Theme.textPrimary : Theme.textSecondary
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: { root.query = ""; root.vm.goToBreadcrumb(crumb.index) }
                        }
                    }
                }
            }
        }
        Text {
            id: summaryLabel
            objectName: "summary"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.state_ === "ready"
            text: level.summary
            textFormat: Text.PlainText
            font.family: Theme.digitsFontFamily
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }

    // Legend: what size and colour mean, and the categories present.
    Item {
        id: legend
        objectName: "legend"
        anchors.top: crumbs.bottom
        x: 24
        width: parent.width - 48
        visible: root.state_ === "ready" && root.hasEntries
        height: visible ? legendRow.implicitHeight + 6 : 0
        Row {
            id: legendRow
            spacing: 10
            Text {
                text: Texts.t("space.legend.size")
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption2
                color: Theme.textSecondary
            }
            Text {
                text: "·"
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption2
                color: Theme.textTertiary
            }
            Text {
                text: Texts.t("space.legend.colour")
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCaption2
                color: Theme.textSecondary
            }
            Repeater {
                objectName: "legendChips"
                model: root.vm ? root.vm.legendCategories : []
                delegate: Row {
                    required property var modelData
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6; height: 6; radius: 3
                        color: parent.modelData.color
                    }
                    Text {
                        objectName: "legendChip"
                        text: parent.modelData.title
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCaption2
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }

    // Content, by state.
    Item {
        id: content
        objectName: "content"
        anchors.top: legend.bottom
        anchors.bottom: scanButton.top
        anchors.bottomMargin: 12
        width: parent.width

        Column {
            objectName: "idleMessage"
            anchors.centerIn: parent
            visible: root.state_ === "idle"
            spacing: 16
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "viewfinder.circle"
                size: 40
                color: Theme.systemBlue
            }
            Text {
                width: Math.min(440, implicitWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.t("space.idle")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
        }

        ScanProgressView {
            objectName: "progress"
            anchors.fill: parent
            visible: root.state_ === "scanning"
            label: "Measuring folders…"
            activity: ScanActivity
        }

        Column {
            objectName: "emptyFolder"
            anchors.centerIn: parent
            visible: root.state_ === "ready" && !root.hasEntries
            spacing: 12
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.vm ? root.vm.emptySymbol : "folder"
                size: 44
                color: Theme.textSecondary
            }
            // Empty, unreadable (with the size that is known), only links, or gone.
            Text {
                objectName: "emptyText"
                width: Math.min(460, implicitWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.vm ? root.vm.emptyText : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
        }

        Column {
            objectName: "noMatch"
            anchors.centerIn: parent
            visible: root.state_ === "ready" && root.hasEntries && root.visibleCount === 0
            spacing: 12
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "magnifyingglass"
                size: 40
                color: Theme.textSecondary
            }
            Text {
                objectName: "noMatchText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: level.noMatchText
                textFormat: Text.PlainText
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
        }

        Item {
            id: levelPane
            objectName: "levelPane"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: root.state_ === "ready" && root.visibleCount > 0

            BubbleMapView {
                id: map
                objectName: "bubbleMap"
                anchors.left: parent.left
                anchors.right: topList.left
                anchors.rightMargin: 12
                height: parent.height
                entries: levelPane.visible ? level.mapEntries : []
                centerTitle: root.vm ? root.vm.currentTitle : ""
                centerSubtitle: root.vm ? (Texts.language === "" ? "" : Texts.bytes(root.vm.totalBytes)) : ""
                centerRadius: 52
                onOpen: (entry) => root.openFolder(entry)
                onReveal: (path) => root.vm.reveal(path)
                onTrash: (path) => root.vm.moveToTrash(path)
            }
            TopItemsList {
                id: topList
                objectName: "topItems"
                anchors.right: parent.right
                width: 280
                height: parent.height
                entries: levelPane.visible ? level.listEntries : []
                totalCount: root.visibleCount
                totalBytes: level.bytes
                onSelect: (entry) => root.openFolder(entry)
                onReveal: (path) => root.vm.reveal(path)
                onTrash: (path) => root.vm.moveToTrash(path)
            }

            // The measuring badge of a drill-down, over the map just left of the list.
            Item {
                objectName: "measuringBadge"
                visible: root.vm && root.vm.isLoadingChildren
                anchors.top: parent.top
                anchors.topMargin: 6
                anchors.right: parent.right
                anchors.rightMargin: 300 - 16
                width: badgeRow.implicitWidth + 24
                height: badgeRow.implicitHeight + 12
                GlassBlurView {
                    anchors.fill: parent
                    radius: height / 2
                }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "transparent"
                    border.color: Qt.rgba(1, 1, 1, 0.14)
                    border.width: 0.7
                    antialiasing: true
                }
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 6
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14; height: 14
                        padding: 0
                        running: parent.parent.visible
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.t("space.measuring")
                        textFormat: Text.PlainText
                        font.family: Theme.uiFontFamily
                        font.pixelSize: Theme.fontCaption
                        color: Theme.textPrimary
                    }
                }
            }
        }
    }

    // What the last move to the Trash did, with Undo, over the bottom of the level.
    RemovalResultBar {
        objectName: "removalResult"
        visible: root.vm !== null && root.vm.trashNotice === "" && message.length > 0
        anchors.bottom: scanButton.top
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 560)
        result: root.vm ? root.vm.lastRemoval : ({})
    }

    // Why the last move to the Trash did not happen, over the bottom of the level.
    Rectangle {
        objectName: "trashNotice"
        visible: root.vm !== null && root.vm.trashNotice !== ""
        anchors.bottom: scanButton.top
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, noticeRow.implicitWidth + 28)
        height: noticeRow.implicitHeight + 16
        radius: 10
        color: Theme.withOpacity(Theme.systemOrange, 0.14)
        border.color: Theme.withOpacity(Theme.systemOrange, 0.35)
        border.width: 0.7
        antialiasing: true
        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 14
                color: Theme.systemOrange
            }
            Text {
                id: noticeText
                objectName: "trashNoticeText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, root.width - 48 - 28 - 16 - 14 - dismissButton.width))
                text: root.vm ? root.vm.trashNotice : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.uiFontFamily
                font.pixelSize: Theme.fontCallout
                color: Theme.textPrimary
            }
            SymbolIcon {
                id: dismissButton
                objectName: "dismissNotice"
                anchors.verticalCenter: parent.verticalCenter
                name: "xmark.circle.fill"
                size: 14
                color: Theme.textSecondary
                MouseArea {
                    id: dismissMouse
                    anchors.fill: parent
                    anchors.margins: -4
                    hoverEnabled: true
                    onClicked: root.vm.dismissNotice()
                }
                ToolTip.visible: dismissMouse.containsMouse
                ToolTip.delay: 600
                ToolTip.text: Texts.t("space.trash.dismiss")
            }
        }
    }

    ScanActionButton {
        id: scanButton
        objectName: "scanButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        phase: root.vm ? root.vm.scanPhase : "idle"
        title: root.vm ? root.vm.scanTitle : ""
        caption: root.vm ? root.vm.scanCaption : ""
        onActivated: { root.query = ""; root.vm.scanAction() }
    }
}
