#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Styled text made from an assistant's markdown answer: a sequence of runs, each a
// piece of text with its inline intent (what the markdown said) and, optionally, the
// presentation chosen for it. Nothing in here is ever HTML taken from the input: the
// answer is parsed into runs and only the renderer below writes markup, escaping
// every character of the text.
struct StyledRun
{
    enum Intent : unsigned {
        Emphasized = 1u << 0,
        StronglyEmphasized = 1u << 1,
        Code = 1u << 2,
        Strikethrough = 1u << 3,
        Image = 1u << 4, // an image's description, shown as text (images are never loaded)
    };

    QString text;
    unsigned intent = 0;
    QString link; // the link's destination as written; empty when the run is no link

    // Presentation set by the styling pass; unset means the view's default.
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    bool monospaced = false;
    qreal pointSize = 0; // 0: the view's font size

    bool has(Intent i) const { return (intent & i) != 0; }
    bool sameLook(const StyledRun &o) const
    {
        return intent == o.intent && link == o.link && foreground == o.foreground && background == o.background
               && monospaced == o.monospaced && pointSize == o.pointSize;
    }
};

struct StyledText
{
    QList<StyledRun> runs;

    QString plainText() const;
    // Qt rich text for a text view: every character of the runs escaped, line breaks
    // and runs of spaces kept, only http and https links made clickable, and
    // `lineSpacing` extra pixels between lines; links drawn in `linkColor` when valid.
    QString toHtml(qreal lineSpacing = 0, const QColor &linkColor = QColor()) const;
    static StyledText unstyled(const QString &text);
};

// One line of an answer with its block markup flattened: a heading mark ("#" to
// "######" and the white space after it) is removed, and a leading "- " or "* "
// becomes "• ". Only the very start of the line counts.
QString flattenMarkdownLine(const QString &line);

// Parses inline markdown (emphasis, strong emphasis, strikethrough, code spans, links,
// autolinks, backslash escapes) keeping every line break and space as written. Block
// markup is not interpreted. Fails (nullopt) on text that is not well-formed Unicode.
std::optional<StyledText> parseInlineMarkdown(const QString &text);

// An answer as styled text: block markup flattened line by line, inline markup parsed.
// A text the parser rejects comes back unchanged and unstyled.
StyledText markdownAttributedString(const QString &text);

// The answer view's styling: code fences dropped, lines flattened, inline markup
// parsed; inline code in 11.5-point monospaced type in the accent colour on a faint
// accent background, strong text in the accent colour.
namespace MarkdownText {
StyledText styled(const QString &raw);
QColor accentColor();
}

// Whether a link may be opened: http and https only, with a host.
bool isOpenableLink(const QString &link);
