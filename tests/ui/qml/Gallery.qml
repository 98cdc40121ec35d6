import QtQuick
import Brinmoor

// Every component of the kit on a busy "desktop" backdrop, to look at in light and dark.
Item {
    id: root
    width: 1100
    height: 760

    component Backdrop: Item {
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#1d3b58" }
                GradientStop { position: 0.5; color: "#e9e2d0" }
                GradientStop { position: 1; color: "#6b2f4d" }
            }
        }
        Repeater {
            model: 14
            Rectangle {
                x: (index * 83) % 1100
                y: (index * 137) % 760
                width: 160; height: 90; radius: 40
                rotation: index * 17
                color: index % 2 ? "#f4c542" : "#2a8f6a"
                opacity: 0.7
            }
        }
    }

    Backdrop { anchors.fill: parent }

    Column {
        x: 24; y: 24
        spacing: 22

        Row {
            spacing: 24
            BrinmoorCard {
                padding: 18
                Column {
                    spacing: 6
                    Text { text: "Card"; textFormat: Text.PlainText; font.pixelSize: Theme.fontTitle3; font.weight: Font.Bold; color: Theme.textPrimary }
                    Text { text: "Secondary text on the card, readable on any background."; textFormat: Text.PlainText; font.pixelSize: Theme.fontBody; color: Theme.textSecondary }
                    Text { text: "1 234 567 890  ·  12.5 GB"; textFormat: Text.PlainText; font.family: Theme.digitsFontFamily; font.pixelSize: Theme.fontBody; color: Theme.textPrimary }
                    HeatBar { width: 300; fraction: 0.62; tint: Theme.systemOrange }
                }
            }
            AppLogo { size: 64 }
            AppLogo { size: 32; anchors.verticalCenter: parent.verticalCenter }
        }

        Row {
            spacing: 18
            GradientButton { text: "Gradient"; symbol: "sparkles" }
            GradientButton { text: "Disabled"; enabled: false }
            GradientButton { text: "Pressed"; down: true }
            ProminentGlassButton { text: "Delete"; symbol: "trash"; tint: Theme.systemRed }
            PrimaryActionButton { text: "Primary"; symbol: "scope" }
            PrimaryActionButton { text: "Off"; enabled: false }
            SecondaryGlassButton { text: "Secondary"; symbol: "gearshape"; anchors.verticalCenter: parent.verticalCenter }
        }

        Row {
            spacing: 14
            IconTile { systemImage: "scope"; size: 40 }
            IconTile { systemImage: "scope"; size: 40; hovering: true }
            IconTile { systemImage: "scope"; size: 40; selected: true }
            IconTile { systemImage: "flame.fill"; color: "#ff3838"; size: 40; selected: true }
            IconTile { systemImage: "hourglass"; color: Theme.systemTeal; size: 40; hovering: true }
            IconTile { systemImage: "lock.shield"; color: Theme.systemBlue; size: 26 }
            IconTile { systemImage: "return"; size: 22 }
            Column {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                HeatBar { width: 200; fraction: -1 }
                HeatBar { width: 200; fraction: 0 }
                HeatBar { width: 200; fraction: 0.5 }
                HeatBar { width: 200; fraction: 1.7; tint: Theme.systemGreen }
            }
        }

        Grid {
            columns: 2
            columnSpacing: 24
            rowSpacing: 8
            ScanActionButton { width: 380; phase: "idle"; title: "Scan" }
            ScanActionButton { width: 380; phase: "working"; title: "Scanning" }
            ScanActionButton { width: 380; phase: "ready"; title: "Clean"; caption: "2.4 GB in 312 items selected" }
            ScanActionButton { width: 380; phase: "done"; title: "Scan Again"; caption: "Freed 2.4 GB" }
        }

        Row {
            spacing: 24
            ScanProgressView {
                width: 460; height: 200
                label: "Scanning for junk…"
                activity: QtObject {
                    property var recent: ["~/Library/Caches/com.example.browser/Cache/data_3",
                                          "~/Library/Logs/DiagnosticReports/very/long/path/that/keeps/going/and/going/Report.ips",
                                          "~/Library/Caches/Homebrew/downloads/archive.tar.gz"]
                }
            }
            ModuleIdleState {
                width: 520; height: 230
                icon: "viewfinder.circle"
                tint: Theme.systemBlue
                title: "Darud Orod"
                message: "See what takes up your disk as bubbles, then drill into any folder to find what to remove."
            }
        }
    }
}
