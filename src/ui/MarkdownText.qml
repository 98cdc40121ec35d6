import QtQuick
import Brinmoor

// An assistant's answer: markdown shown as flowing text with inline styling only.
// Headings and list markers become plain lines, code fences disappear, inline code and
// bold words take the brand accent. The answer's own markup (HTML included) is never
// interpreted as such: the text is parsed and escaped in C++, and only http and https
// links open. Selectable, 3 extra points between lines.
TextEdit {
    id: root

    property string raw: ""

    text: MarkdownStyler.answerHtml(raw, 3, Theme.systemBlue)
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    font.family: Theme.uiFontFamily
    font.pixelSize: 13
    color: Theme.textPrimary
    selectionColor: Theme.withOpacity(Theme.brandAccent, 0.35)
    selectedTextColor: Theme.textPrimary
    activeFocusOnPress: true

    onLinkActivated: (link) => MarkdownStyler.openLink(link)

    HoverHandler {
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
