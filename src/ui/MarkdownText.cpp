/*
 * Turns a small part of markdown into styled runs, and those into escaped HTML. Text is first
 * flattened line by line, then checked for well-formed UTF-16, then read from left to right by a
 * parser that gathers pieces and a stack of delimiters. Link brackets are settled when they close,
 * the remaining emphasis at the end of the text, and a sweep over the pieces yields the runs.
 * MarkdownText::styled adds colours and fonts to these, and toHtml writes them out, with anchors
 * only for links that isOpenableLink accepts. Malformed input is kept as one plain run.
 */
#include "ui/MarkdownText.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <vector>
#include <list>

namespace {

// ---- characters ---------------------------------------------------------------

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    // The four ASCII ranges between and around the digits and letters. They also decide what a
    // backslash can escape.
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

bool isPunctuation(QChar c)
{
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

// The text ends count as white space for the flanking rules.
bool isSpaceAt(const QString &s, qsizetype i)
{
    return i < 0 || i >= s.size() || s.at(i).isSpace();
}

bool isPunctuationAt(const QString &s, qsizetype i)
{
    // Positions outside the text are not punctuation, so at both ends only the white space rule
    // applies.
    return i >= 0 && i < s.size() && isPunctuation(s.at(i));
}

// Refuses NUL and unpaired surrogates, on which the callers fall back to unstyled text. Empty text
// passes.
bool isWellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0)
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half of the pair, which would otherwise be taken for an unpaired
            // one in the next round.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// ---- the inline parser ---------------------------------------------------------
//
// The text becomes a flat list of pieces. Delimiter runs ("*", "_", "~") and link
// brackets are pieces of their own, remembered on a stack; when a closer finds its
// opener, the intent is added to every piece between them and the used delimiter
// characters are taken away. No tree is built, so deeply nested input costs no
// recursion.

struct Piece
{
    // Pieces live in a std::list because delimiters hold iterators to them, which stay valid while
    // other pieces are erased. Erasing leaves gaps in seq but keeps it ascending.
    Piece() = default;
    explicit Piece(const QString &t) : text(t) {}
    QString text;
    qint64 seq = 0; // pieces are only ever appended, so this is their order
    // Holds only Code and Image; emphasis is kept apart as spans and joined in by collect().
    unsigned intent = 0;
    QString link;
    // Tells an empty destination, as in "[a]()", from no link at all, so a piece keeps the first
    // link it was given.
    bool linkSet = false;
};
using Pieces = std::list<Piece>;
using PieceIt = Pieces::iterator;

struct Delimiter
{
    // The piece must outlive this entry: when a run is used up, both are erased together.
    PieceIt piece;
    QChar ch;        // '*', '_', '~', '[' (link) or '!' (image)
    int count = 0;   // characters left in the run
    // Length of the run as written. The multiple-of-three rule needs it after count has shrunk.
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
    bool active = true; // brackets: a link may still start here
    qint64 seq = 0;     // position on the stack, growing
};
using Delimiters = std::list<Delimiter>;
using DelimiterIt = Delimiters::iterator;

class InlineParser
{
public:
    explicit InlineParser(const QString &text) : m_s(text) {}

    StyledText run()
    {
        // Each handler returns a position beyond the one it got, so the loop ends. What it can't
        // use as markup it adds as text, so no input is an error.
        qsizetype i = 0;
        while (i < m_s.size()) {
            const QChar c = m_s.at(i);
            if (c == u'\\')
                i = backslash(i);
            else if (c == u'`')
                i = codeSpan(i);
            else if (c == u'*' || c == u'_' || c == u'~')
                i = delimiterRun(i);
            else if (c == u'[')
                i = openBracket(i, i + 1, u'[');
            else if (c == u'!' && i + 1 < m_s.size() && m_s.at(i + 1) == u'[')
                i = openBracket(i, i + 2, u'!');
            else if (c == u']')
                i = closeBracket(i);
            else if (c == u'<')
                i = autolink(i);
            else
                i = plain(i);
        }
        // Pairs what is left at the top level. Brackets that never closed are still on the stack
        // here; they are passed over and their pieces stay as text.
        processEmphasis(m_delimiters.begin());
        return collect();
    }

private:
    PieceIt addText(const QString &text)
    {
        // Neighbouring bits of text share one piece. This must not reach back into a delimiter,
        // code or link piece, which is what m_lastIsPlain guards.
        if (!m_pieces.empty() && m_lastIsPlain) {
            m_pieces.back().text += text;
            return std::prev(m_pieces.end());
        }
        m_pieces.push_back(Piece(text));
        m_pieces.back().seq = m_pieceSeq++;
        m_lastIsPlain = true;
        return std::prev(m_pieces.end());
    }
    PieceIt addSpecial(const Piece &piece)
    {
        m_pieces.push_back(piece);
        m_pieces.back().seq = m_pieceSeq++;
        m_lastIsPlain = false;
        return std::prev(m_pieces.end());
    }

    qsizetype plain(qsizetype i)
    {
        // Starts one further on, so the character at i is taken whatever it is. A "!" without "["
        // after it arrives here and would otherwise never be passed.
        qsizetype end = i + 1;
        while (end < m_s.size()) {
            const QChar c = m_s.at(end);
            if (c == u'\\' || c == u'`' || c == u'*' || c == u'_' || c == u'~' || c == u'[' || c == u']' || c == u'!'
                || c == u'<')
                break;
            ++end;
        }
        addText(m_s.mid(i, end - i));
        return end;
    }

    qsizetype backslash(qsizetype i)
    {
        if (i + 1 < m_s.size()) {
            const QChar next = m_s.at(i + 1);
            // The escaped character goes straight to the text and can't open or close anything:
            // "\*" gives "*". Before a letter the backslash itself stays, so "\a" is unchanged.
            if (isAsciiPunctuation(next)) {
                addText(QString(next));
                return i + 2;
            }
            if (next == u'\n') { // a hard line break: the break stays, the backslash goes
                addText(QStringLiteral("\n"));
                return i + 2;
            }
        }
        addText(QStringLiteral("\\"));
        return i + 1;
    }

    qsizetype runLength(qsizetype i, QChar c) const
    {
        qsizetype end = i;
        while (end < m_s.size() && m_s.at(end) == c)
            ++end;
        return end - i;
    }

    qsizetype codeSpan(qsizetype i)
    {
        // Only a run of exactly the same length closes the span, so a longer fence can enclose
        // backticks: "`` a`b ``" gives "a`b". Backslashes and other markup inside are left as they
        // are.
        const qsizetype n = runLength(i, u'`');
        qsizetype search = i + n;
        while (search < m_s.size()) {
            const qsizetype next = m_s.indexOf(u'`', search);
            if (next < 0)
                break;
            const qsizetype len = runLength(next, u'`');
            if (len == n) {
                QString content = m_s.mid(i + n, next - (i + n));
                const bool allSpaces = content.trimmed().isEmpty();
                // One space is taken from each side, and only if both are there. Content made of
                // spaces alone keeps them.
                if (!allSpaces && content.size() >= 2 && content.front() == u' ' && content.back() == u' ')
                    content = content.mid(1, content.size() - 2);
                Piece p(content);
                p.intent = StyledRun::Code;
                addSpecial(p);
                return next + len;
            }
            search = next + len;
        }
        addText(m_s.mid(i, n)); // no closing run: the backticks are text
        // The whole run is skipped, so its tail isn't tried as a shorter opening run.
        return i + n;
    }

    qsizetype delimiterRun(qsizetype i)
    {
        const QChar c = m_s.at(i);
        const qsizetype n = runLength(i, c);
        const bool nextSpace = isSpaceAt(m_s, i + n);
        const bool prevSpace = isSpaceAt(m_s, i - 1);
        const bool nextPunct = isPunctuationAt(m_s, i + n);
        const bool prevPunct = isPunctuationAt(m_s, i - 1);
        // A left-flanking run leans on the text after it and may open; a right-flanking one leans
        // on the text before it and may close. In "2 * 3" the star has spaces on both sides and
        // does neither, while in "a*b*c" each star can do both.
        const bool left = !nextSpace && (!nextPunct || prevSpace || prevPunct);
        const bool right = !prevSpace && (!prevPunct || nextSpace || nextPunct);
        bool canOpen = left;
        bool canClose = right;
        // Underscores inside a word do nothing: in "snake_case" the run flanks both sides without
        // punctuation, so it can neither open nor close.
        if (c == u'_') {
            canOpen = left && (!right || prevPunct);
            canClose = right && (!left || nextPunct);
        }
        if (c == u'~' && n > 2) // only "~" and "~~" strike through
            canOpen = canClose = false;

        const PieceIt piece = addSpecial(Piece(m_s.mid(i, n)));
        // A run that can do neither stays off the stack, and its piece is simply text.
        if (canOpen || canClose)
            m_delimiters.push_back(Delimiter{piece, c, int(n), int(n), canOpen, canClose, true, m_seq++});
        return i + n;
    }

    qsizetype openBracket(qsizetype i, qsizetype end, QChar kind)
    {
        // The bracket is text until a matching "]" with a valid tail removes it. Both flags are
        // false so that processEmphasis passes over the entry; its counts are not used for
        // brackets.
        const PieceIt piece = addSpecial(Piece(m_s.mid(i, end - i)));
        m_delimiters.push_back(Delimiter{piece, kind, 1, 1, false, false, true, m_seq++});
        return end;
    }

    // A link destination and optional title after "](" ... ")"; the position after
    // the closing parenthesis, or -1.
    qsizetype linkTail(qsizetype i, QString &destination) const
    {
        // Works on a local position and a local destination; the caller's string is written only
        // on success, so a failed attempt consumes nothing and the "(" is read again as ordinary
        // text.
        qsizetype p = i;
        if (p >= m_s.size() || m_s.at(p) != u'(')
            return -1;
        ++p;
        auto skipSpace = [&] {
            while (p < m_s.size() && m_s.at(p).isSpace())
                ++p;
        };
        skipSpace();
        QString dest;
        // The form in angle brackets may contain spaces, "(<a b>)" giving "a b", but no line break
        // and no further "<".
        if (p < m_s.size() && m_s.at(p) == u'<') {
            ++p;
            while (p < m_s.size() && m_s.at(p) != u'>') {
                const QChar c = m_s.at(p);
                if (c == u'\n' || c == u'<')
                    return -1;
                if (c == u'\\' && p + 1 < m_s.size() && isAsciiPunctuation(m_s.at(p + 1))) {
                    dest += m_s.at(p + 1);
                    p += 2;
                    continue;
                }
                dest += c;
                ++p;
            }
            if (p >= m_s.size())
                return -1;
            ++p;
        } else {
            // Without angle brackets the destination ends at white space, a control character or
            // the first unbalanced ")". Balanced pairs belong to it, so "(a(b)c)" gives "a(b)c";
            // nesting beyond 32 is refused.
            int depth = 0;
            while (p < m_s.size()) {
                const QChar c = m_s.at(p);
                if (c.isSpace() || c.unicode() < 0x20)
                    break;
                if (c == u'\\' && p + 1 < m_s.size() && isAsciiPunctuation(m_s.at(p + 1))) {
                    dest += m_s.at(p + 1);
                    p += 2;
                    continue;
                }
                if (c == u'(') {
                    if (++depth > 32)
                        return -1;
                } else if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                dest += c;
                ++p;
            }
            if (depth != 0)
                return -1;
        }
        const qsizetype beforeSpace = p;
        skipSpace();
        // A title counts only after white space. It is checked for its closing mark and then
        // dropped, as nothing here shows it.
        if (p < m_s.size() && p > beforeSpace && (m_s.at(p) == u'"' || m_s.at(p) == u'\'' || m_s.at(p) == u'(')) {
            const QChar close = m_s.at(p) == u'(' ? QChar(u')') : m_s.at(p);
            ++p;
            while (p < m_s.size() && m_s.at(p) != close) {
                // Skips the escaped character too, so an escaped quote doesn't end the title. A
                // backslash at the very end moves p past the text, which the check after the loop
                // catches.
                if (m_s.at(p) == u'\\')
                    ++p;
                ++p;
            }
            if (p >= m_s.size())
                return -1;
            ++p;
            skipSpace();
        }
        if (p >= m_s.size() || m_s.at(p) != u')')
            return -1;
        destination = dest;
        return p + 1;
    }

    qsizetype closeBracket(qsizetype i)
    {
        // Looks for the nearest bracket, passing over emphasis runs, which remain on the stack if
        // this turns out not to be a link.
        DelimiterIt opener = m_delimiters.end();
        for (auto it = m_delimiters.end(); it != m_delimiters.begin();) {
            --it;
            if (it->ch == u'[' || it->ch == u'!') {
                opener = it;
                break;
            }
        }
        if (opener == m_delimiters.end()) {
            addText(QStringLiteral("]"));
            return i + 1;
        }
        // An inactive bracket lies around a finished link. It is dropped so that the next "]" can
        // look further out: in "[a [b](u) c](v)" only "b" becomes a link.
        if (!opener->active) {
            m_delimiters.erase(opener);
            addText(QStringLiteral("]"));
            return i + 1;
        }
        QString destination;
        const qsizetype after = linkTail(i + 1, destination);
        if (after < 0) {
            m_delimiters.erase(opener);
            addText(QStringLiteral("]"));
            return i + 1;
        }

        const bool image = opener->ch == u'!';
        // Emphasis inside the link text is settled before the link closes.
        processEmphasis(std::next(opener));
        // The "]" has not been added, so every piece after the opener lies within the brackets.
        // Pieces that already have a link, such as an autolink, keep it.
        for (auto it = std::next(opener->piece); it != m_pieces.end(); ++it) {
            if (image) {
                it->intent |= StyledRun::Image;
            } else if (!it->linkSet) {
                it->link = destination;
                it->linkSet = true;
            }
        }
        // The opener's piece goes before its stack entry, which holds the only iterator to it. The
        // entry's kind is copied in between because the entry is gone when it is tested.
        m_pieces.erase(opener->piece);
        const QChar kind = opener->ch;
        m_delimiters.erase(opener, m_delimiters.end());
        // Only "[" entries are switched off. An image around a link stays possible, and an image
        // doesn't stop the brackets around it from becoming a link.
        if (kind == u'[') { // no link inside a link
            for (auto &d : m_delimiters)
                if (d.ch == u'[')
                    d.active = false;
        }
        // Otherwise the text after the link would be appended to the link's last piece and become
        // part of it.
        m_lastIsPlain = false;
        return after;
    }

    qsizetype autolink(qsizetype i)
    {
        // The scheme needs 2 to 32 characters before the colon: "<ab:c>" is a link, while "<a:c>"
        // and "<b>" stay text. The \G ties the match to position i, so a later "<" can't match
        // instead.
        static const QRegularExpression uri(QStringLiteral("\\G<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\s<>\\x00-\\x1f]*)>"));
        const QRegularExpressionMatch m = uri.match(m_s, i, QRegularExpression::NormalMatch,
                                                    QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            addText(QStringLiteral("<"));
            return i + 1;
        }
        // The address is both text and target, taken as written without escapes or emphasis.
        Piece p(m.captured(1));
        p.link = m.captured(1);
        p.linkSet = true;
        addSpecial(p);
        return i + m.capturedLength(0);
    }

    // Closers that accept the same openers share a slot: the character, whether the run can also
    // open, and its original length modulo 3. An underscore run of length 4 that can also open
    // gets 6 + 3 + 1 = 10. The highest value is 17, which must stay within the 18 entries of
    // openersBottom.
    static int bottomSlot(const Delimiter &closer)
    {
        const int kind = closer.ch == u'*' ? 0 : closer.ch == u'_' ? 1 : 2;
        return kind * 6 + (closer.canOpen ? 3 : 0) + closer.original % 3;
    }

    // Matches the delimiter runs from `bottom` on with each other, then forgets them.
    // Positions on the stack are compared by sequence number, so erasing delimiters
    // never leaves a stale bound behind.
    void processEmphasis(DelimiterIt bottom)
    {
        if (bottom == m_delimiters.end())
            return;
        // Copied because the entry at bottom may itself be erased during the matching.
        const qint64 bottomSeq = bottom->seq;
        std::array<qint64, 18> openersBottom; // openers at or below this are known not to match
        // One below the first entry, so the backward search never pairs with a run outside this
        // range, such as one before the link text being settled.
        openersBottom.fill(bottomSeq - 1);
        auto isEmphasisDelimiter = [](const Delimiter &d) { return d.ch == u'*' || d.ch == u'_' || d.ch == u'~'; };

        DelimiterIt current = bottom;
        while (current != m_delimiters.end()) {
            if (!isEmphasisDelimiter(*current) || !current->canClose) {
                ++current;
                continue;
            }
            const int slot = bottomSlot(*current);
            DelimiterIt opener = m_delimiters.end();
            // Searches backwards, so the nearest suitable opener wins.
            for (DelimiterIt it = current; it != m_delimiters.begin();) {
                --it;
                if (it->seq <= openersBottom[slot])
                    break;
                if (it->ch != current->ch || !it->canOpen)
                    continue;
                // Tildes pair only at equal length, "~" with "~" and "~~" with "~~". For the
                // others, if either run could both open and close, their original lengths must not
                // add up to a multiple of 3 unless both are multiples themselves. In "*foo**bar*"
                // the inner "**" therefore pairs with neither star (1 + 2 = 3), and the outer
                // stars pair with each other.
                if (current->ch == u'~') {
                    if (it->count != current->count)
                        continue;
                } else if ((it->canClose || current->canOpen) && (it->original + current->original) % 3 == 0
                           && !(it->original % 3 == 0 && current->original % 3 == 0)) {
                    continue;
                }
                opener = it;
                break;
            }
            if (opener == m_delimiters.end()) {
                // Remembers the failed search, so later closers of the same slot stop here instead
                // of walking the same entries again. This keeps long rows of unmatched runs cheap.
                openersBottom[slot] = current->seq - 1;
                DelimiterIt next = std::next(current);
                // A run that can still open stays for a later closer; one that can only close has
                // had its chance and remains as text.
                if (!current->canOpen)
                    m_delimiters.erase(current);
                current = next;
                continue;
            }

            int use;
            unsigned intent;
            if (current->ch == u'~') {
                use = current->count;
                intent = StyledRun::Strikethrough;
            } else {
                // Strong is taken first when both runs have two characters. "***a***" uses two on
                // each side for strong, then the remaining one for emphasis.
                use = (opener->count >= 2 && current->count >= 2) ? 2 : 1;
                intent = use == 2 ? StyledRun::StronglyEmphasized : StyledRun::Emphasized;
            }
            opener->count -= use;
            current->count -= use;
            // Characters are taken from the inner sides, the opener's end and the closer's start,
            // so what is left stands outside the styled text.
            opener->piece->text.chop(use);
            current->piece->text.remove(0, use);
            // The pieces strictly between the two runs take the intent; it is applied
            // in one sweep at the end, so nested runs cost no repeated walks.
            m_spans.push_back(Span{opener->piece->seq + 1, +1, intent});
            // The closer's own piece is where the span ends: for "**a**" with pieces 0, 1 and 2
            // the keys are 1 and 2, which covers just "a".
            m_spans.push_back(Span{current->piece->seq, -1, intent});
            // Runs between the two can no longer match and become text, as the "_" in "*a _b*".
            // This also keeps spans nested instead of crossing.
            m_delimiters.erase(std::next(opener), current);
            if (opener->count == 0) {
                m_pieces.erase(opener->piece);
                m_delimiters.erase(opener);
            }
            // With characters left, current is not moved on, and the same run looks for another
            // opener in the next round.
            if (current->count == 0) {
                m_pieces.erase(current->piece);
                current = m_delimiters.erase(current);
            }
        }
        // Leaves entries below bottom in place, so emphasis begun before a link can still close
        // after it.
        while (!m_delimiters.empty() && m_delimiters.back().seq >= bottomSeq)
            m_delimiters.pop_back();
    }

    StyledText collect()
    {
        // Spans were recorded as pairs closed, not in text order. Ties need no order, since all
        // changes up to a piece are added before the depths are read.
        std::sort(m_spans.begin(), m_spans.end(), [](const Span &a, const Span &b) { return a.key < b.key; });
        // Counters rather than flags: in "**a **b** c**" the end of the inner span must not end
        // the outer one.
        int depth[3] = {0, 0, 0};
        auto slot = [](unsigned intent) {
            return intent == StyledRun::Emphasized ? 0 : intent == StyledRun::StronglyEmphasized ? 1 : 2;
        };
        size_t next = 0;
        StyledText out;
        for (const Piece &p : m_pieces) {
            // Compares with <= because the piece with that exact number may have been erased; the
            // change then takes effect at the next piece left.
            while (next < m_spans.size() && m_spans[next].key <= p.seq) {
                depth[slot(m_spans[next].intent)] += m_spans[next].delta;
                ++next;
            }
            if (p.text.isEmpty())
                continue;
            StyledRun run;
            run.text = p.text;
            run.intent = p.intent;
            if (depth[0] > 0)
                run.intent |= StyledRun::Emphasized;
            if (depth[1] > 0)
                run.intent |= StyledRun::StronglyEmphasized;
            if (depth[2] > 0)
                run.intent |= StyledRun::Strikethrough;
            // An image is shown as its alternative text only, without a link, even inside link
            // brackets.
            if (!(p.intent & StyledRun::Image))
                run.link = p.link;
            // Joins pieces split only by unused delimiters: "snake_case" is three pieces but one
            // run.
            if (!out.runs.isEmpty() && out.runs.back().sameLook(run))
                out.runs.back().text += run.text;
            else
                out.runs.append(run);
        }
        return out;
    }

    // A reference, so the text must outlive the parser.
    const QString &m_s;
    Pieces m_pieces;
    Delimiters m_delimiters;
    // A change in nesting: from the piece numbered key onwards, delta is added to the depth of
    // intent.
    struct Span
    {
        qint64 key;
        int delta;
        unsigned intent;
    };

    bool m_lastIsPlain = false;
    // Stack entries and pieces are numbered separately, so the two kinds of seq must not be
    // compared with each other.
    qint64 m_seq = 0;
    qint64 m_pieceSeq = 0;
    std::vector<Span> m_spans;
};

// Goes line by line because the heading and bullet rules look only at the start of the string they
// get. Line breaks are kept.
QString flattenLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = flattenMarkdownLine(line);
    return lines.join(u'\n');
}

// Appends text so that HTML shows it as written. The caller keeps both flags between calls, since
// a row of spaces may go on in the next run: "a  b" becomes "a", a plain space, "&nbsp;" and "b".
void escapeInto(QString &html, const QString &text, bool &atLineStart, bool &afterSpace)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            html += QLatin1String("<br/>");
            atLineStart = true;
            afterSpace = false;
            continue;
        case u' ':
            // Runs of spaces and leading spaces stay as written.
            html += (atLineStart || afterSpace) ? QLatin1String("&nbsp;") : QLatin1String(" ");
            afterSpace = true;
            atLineStart = false;
            continue;
        case u'\t':
            html += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;");
            afterSpace = true;
            atLineStart = false;
            continue;
        case u'&':
            html += QLatin1String("&amp;");
            break;
        case u'<':
            html += QLatin1String("&lt;");
            break;
        case u'>':
            html += QLatin1String("&gt;");
            break;
        case u'"':
            html += QLatin1String("&quot;");
            break;
        default:
            if (c.unicode() < 0x20)
                continue; // other control characters are not shown
            html += c;
        }
        atLineStart = false;
        afterSpace = false;
    }
}

QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

} // namespace

QString flattenMarkdownLine(const QString &line)
{
    // White space after the marks is optional and goes with them: "## Title" gives "Title".
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s*"));
    QString out = line;
    out.remove(heading);
    // Tested after the heading marks are gone, so "# - x" becomes a bullet too. A leading "* " is
    // replaced here before the inline parser could read the star as emphasis.
    if (out.startsWith(QLatin1String("- ")) || out.startsWith(QLatin1String("* ")))
        out.replace(0, 2, QStringLiteral("\u2022 "));
    return out;
}

// Gives nullopt only for malformed text; empty text gives a result without runs.
std::optional<StyledText> parseInlineMarkdown(const QString &text)
{
    if (!isWellFormed(text))
        return std::nullopt;
    return InlineParser(text).run();
}

StyledText markdownAttributedString(const QString &text)
{
    const std::optional<StyledText> parsed = parseInlineMarkdown(flattenLines(text));
    // The fallback is the text as passed in, with its heading and bullet marks.
    return parsed ? *parsed : StyledText::unstyled(text);
}

QColor MarkdownText::accentColor()
{
    static const QColor accent = QColor::fromRgbF(0.0f, 0.7f, 1.0f);
    return accent;
}

StyledText MarkdownText::styled(const QString &raw)
{
    QString text = raw;
    // Fences go before parsing, because the parser would read three backticks as the start of a
    // code span. The fallback below uses raw and so keeps them.
    text.remove(QStringLiteral("```"));
    std::optional<StyledText> parsed = parseInlineMarkdown(flattenLines(text));
    if (!parsed)
        return StyledText::unstyled(raw);
    QColor faint = accentColor();
    faint.setAlphaF(0.12f);
    for (StyledRun &run : parsed->runs) {
        if (run.has(StyledRun::Code)) {
            run.monospaced = true;
            run.pointSize = 11.5;
            run.foreground = accentColor();
            run.background = faint;
        }
    }
    for (StyledRun &run : parsed->runs) {
        if (run.has(StyledRun::StronglyEmphasized))
            run.foreground = accentColor();
    }
    return *parsed;
}

bool isOpenableLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A host is required as well, so "http:a" is refused. The scheme is compared in lower case.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString StyledText::plainText() const
{
    QString out;
    for (const StyledRun &r : runs)
        out += r.text;
    return out;
}

StyledText StyledText::unstyled(const QString &text)
{
    StyledText t;
    if (!text.isEmpty()) {
        StyledRun run;
        run.text = text;
        t.runs.append(run);
    }
    return t;
}

QString StyledText::toHtml(qreal lineSpacing, const QColor &linkColor) const
{
    QString html = QStringLiteral("<p style=\"margin:0px; line-height:%1px; -qt-line-height-type:line-distance;\">")
                       .arg(QString::number(lineSpacing, 'f', 1));
    // Declared outside the loop so that spacing carries over from one run to the next.
    bool atLineStart = true;
    bool afterSpace = false;
    for (const StyledRun &run : runs) {
        QStringList css;
        if (run.has(StyledRun::StronglyEmphasized))
            css << QStringLiteral("font-weight:600");
        if (run.has(StyledRun::Emphasized))
            css << QStringLiteral("font-style:italic");
        if (run.has(StyledRun::Strikethrough))
            css << QStringLiteral("text-decoration:line-through");
        if (run.monospaced)
            css << QStringLiteral("font-family:monospace");
        if (run.pointSize > 0)
            css << QStringLiteral("font-size:%1px").arg(qRound(run.pointSize));
        if (run.foreground)
            css << QStringLiteral("color:%1").arg(cssColor(*run.foreground));
        if (run.background)
            css << QStringLiteral("background-color:%1").arg(cssColor(*run.background));

        // A link that may not be opened still shows its text, just without an anchor.
        const bool link = !run.link.isEmpty() && isOpenableLink(run.link);
        if (link) {
            QString href;
            // Flags of its own, so that escaping the address doesn't disturb the spacing of the
            // visible text.
            bool a = false, b = false;
            escapeInto(href, QUrl(run.link).toString(QUrl::FullyEncoded), a, b);
            // Both values go into one arg call: an encoded address can contain "%20", whose "%2" a
            // second, chained call would take for a placeholder.
            if (linkColor.isValid())
                html += QStringLiteral("<a href=\"%1\" style=\"color:%2\">").arg(href, cssColor(linkColor));
            else
                html += QStringLiteral("<a href=\"%1\">").arg(href);
        }
        // The span lies inside the anchor, so a run's own colour wins over the link colour. The
        // closing tags follow in reverse order.
        if (!css.isEmpty())
            html += QStringLiteral("<span style=\"%1\">").arg(css.join(u';'));
        escapeInto(html, run.text, atLineStart, afterSpace);
        if (!css.isEmpty())
            html += QLatin1String("</span>");
        if (link)
            html += QLatin1String("</a>");
    }
    html += QLatin1String("</p>");
    return html;
}
