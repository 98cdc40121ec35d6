import QtQuick
import Brinmoor

// The About tab: the logo and name, the version and the system it needs, what is new,
// the maker, the tagline and the note on installing elsewhere; centred, no controls.
Item {
    id: root
    required property SettingsViewModel vm

    Flickable {
        anchors.fill: parent
        anchors.margins: 30
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, stack.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: stack
            width: parent.width
            y: Math.max(0, (parent.height - implicitHeight) / 2)
            spacing: 14

            AppLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                spacing: 4
                Text {
                    objectName: "appName"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Brinmoor"
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "version"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.t("settings.about.version", [root.vm.appVersion])
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "requires"
                    visible: root.vm.minimumSystemVersion !== ""
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.t("settings.about.requires", [root.vm.minimumSystemVersion])
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "whatsNew"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(360, parent.width)
                    text: Texts.t("settings.about.whatsNew")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.fontCaption2
                    color: Theme.textSecondary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.t("settings.about.byline")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCallout
                    color: Theme.textSecondary
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                text: Texts.t("settings.about.tagline")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontCallout
                color: Theme.textSecondary
            }
            Text {
                objectName: "notarized"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(360, parent.width)
                text: Texts.t("settings.about.notarized")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontCaption2
                color: Theme.textSecondary
            }
        }
    }
}
