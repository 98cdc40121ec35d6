import QtQuick
import Brinmoor
Rectangle {
    id: scene
    property string photo
    width: 600; height: 700
    color: Theme.windowColor
    Column {
        x: 20; y: 20; width: parent.width - 40; spacing: 16
        Row {
            spacing: 14
            ZelviePromptPill {}
            ZelviePromptPill { hasContext: true; nudge: true }
        }
        ZelviePromptPill { width: 240; title: "A long custom title that cannot fit into this pill" }
        ZelvieInlineBar { width: parent.width; hasContext: true; title: "Which of these can go?" }
        ZelvieInlineBar { width: parent.width; hasContext: false }
        Row {
            spacing: 14
            GlassTabBar { items: ["All", "Large", "Old"]; selection: "Large" }
            GlassTabBar { items: ["Leftovers", "Caches"]; selection: "None of them" }
        }
        Rectangle {
            width: parent.width; height: answer.height + 24; radius: 14
            color: Theme.cardMaterial
            MarkdownText {
                id: answer
                x: 12; y: 12; width: parent.width - 24
                raw: "## Summary\n- **Caches** (4.2 GB) are safe to remove\n* Run `du -sh ~/Library` first  (two spaces)\n1. Numbered item\n```bash\necho *done*\n```\nSee [the guide](https://example.com/guide) or [local](file:///etc/passwd).\n<img src=\"https://e.com/x.png\"> stays text"
            }
        }
        Row {
            spacing: 14
            FileThumbnail { path: scene.photo; size: 32 }
            FileThumbnail { path: "/no/such/file.txt"; size: 32 }
            FileThumbnail { path: scene.photo; size: 64 }
        }
        Item {
            width: parent.width; height: 70
            Row {
                anchors.fill: parent
                Repeater {
                    model: ["#ff6b6b", "#feca57", "#48dbfb", "#1dd1a1", "#5f27cd"]
                    Rectangle { width: parent.width / 5; height: 70; color: modelData }
                }
            }
            GlassBlurView { x: 60; y: 10; width: parent.width - 120; height: 50
                Text { anchors.centerIn: parent; text: "Material fallback"; color: Theme.textPrimary; font.pixelSize: 14 }
            }
        }
        Row {
            spacing: 30
            PrivacyIPView { ip: "192.168.1.23"; showSparkles: true }
            PrivacyIPView { ip: "fe80::1c2b:3d4e:5f60"; showSparkles: true }
            PrivacyIPView { ip: "::ffff:10.0.0.1" }
            PrivacyIPView { font.family: Theme.monoFontFamily; font.pixelSize: 11; ip: "192.0.2.42"; showSparkles: true }
        }
    }
}
