import QtQuick
import QtQuick.Controls
import Brinmoor

// One application of the Apps tab: tick box, icon, name and version, size bar and size.
Item {
    id: root
    property var app: ({})
    property real maxSize: 0
    property bool ticked: false
    property bool current: false
    signal toggled()
    signal clicked()

    // A long name (a German one such as "Textbearbeitungs-Einstellungen") takes a second
    // line instead of being cut short; the row grows with it.
    implicitHeight: Math.max(46, texts.implicitHeight + 12) + 1

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 1
        color: root.current ? Theme.withOpacity(Theme.brandAccent, 0.1) : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
    AppsCheckBox {
        id: tick
        objectName: "tick"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        // What cannot be uninstalled here is not offered; the panel says why, and so
        // does the tick box when the pointer rests on it.
        enabled: root.app.canUninstall !== false
        opacity: enabled ? 1 : 0.35
        checked: root.ticked
        onToggled: root.toggled()
    }
    Item {
        objectName: "tickReason"
        anchors.fill: tick
        anchors.margins: -4
        visible: !tick.enabled
        readonly property string reason: visible && root.app.removal
                                         ? (Texts.language === "" ? "" : Texts.t("apps.removal." + root.app.removal)) : ""
        HoverHandler { id: reasonHover }
        ToolTip.visible: reasonHover.hovered && reason !== ""
        ToolTip.text: reason
        ToolTip.delay: 300
    }
    AppIcon {
        id: icon
        x: 38
        anchors.verticalCenter: parent.verticalCenter
        path: root.app.path || ""
        size: 30
    }
    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: bar.visible ? bar.left : size.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            objectName: "name"
            width: parent.width
            text: root.app.name || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
        }
        Text {
            objectName: "version"
            width: parent.width
            visible: !!root.app.hasVersion
            text: root.app.version || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
    }
    HeatBar {
        id: bar
        objectName: "sizeBar"
        // A narrow list (beside the info panel in a small window) gives the bar's room
        // to the name; the size stays written.
        visible: root.width >= 420
        anchors.right: size.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 64
        height: 4
        tint: Theme.systemOrange
        fraction: (root.app.sizeBytes || 0) / Math.max(root.maxSize, 1)
    }
    Text {
        id: size
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 64
        horizontalAlignment: Text.AlignRight
        text: root.app.sizeText || ""
        textFormat: Text.PlainText
        font.family: Theme.digitsFontFamily
        font.pixelSize: Theme.fontCaption
        color: Theme.textSecondary
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.separatorColor
    }
}
