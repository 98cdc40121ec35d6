/*
 * Splits rule text into rules without judging what they mean. One cursor, i, moves through the
 * text t and is shared by all the readers: next finds a rule, readRule takes its name and
 * sections, and smaller readers take strings, regular expressions and comments. A reader that
 * returns false may leave the cursor midway; next then marks the rule as not well formed and
 * skipToRuleEnd finds a place to go on. Comments and quoted texts are consumed whole, so a brace
 * or the word "rule" inside them does not mislead the scan.
 */
#include "modules/protection/XProtectRuleScanner.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>

namespace XProtect {

namespace {

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The blanks of a rule file: ASCII ones only, as the rule language has them.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// What a hex string may hold between its braces besides blanks and comments.
bool isHexStringCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == '?' || u == '['
        || u == ']' || u == '-' || u == '(' || u == ')' || u == '|' || u == '~';
}

} // namespace

// Returns true for a damaged rule as well, with wellFormed cleared, so the caller must check that
// flag. False means only that the text has ended.
bool RuleScanner::next(RuleText &rule)
{
    bool isPrivate = false, isGlobal = false;
    // Where the first modifier began, or -1 without one. For "private global rule a" the span
    // starts at "private", so the modifiers stay with the rule when its text is cut out.
    qsizetype ruleBegin = -1;
    for (;;) {
        skipBlanks();
        if (atEnd())
            return false;
        if (!isWordCharacter(t[i])) {
            // Nothing a rule file has outside its rules: passed over.
            m_junk = true;
            if (t[i] == QLatin1Char('"'))
                quoted(nullptr);
            else
                ++i;
            // Modifiers count only directly before their rule: in "private ; rule a" the rule is
            // not private.
            isPrivate = isGlobal = false;
            ruleBegin = -1;
            continue;
        }
        const qsizetype wordBegin = i;
        const QStringView word = this->word();
        if (word == QLatin1String("import") || word == QLatin1String("include")) {
            skipBlanks();
            // Only a completed statement is recorded, from its keyword to just past the closing
            // quote.
            if (!atEnd() && t[i] == QLatin1Char('"') && quoted(nullptr))
                m_statements.append({wordBegin, i});
            isPrivate = isGlobal = false;
            ruleBegin = -1;
        } else if (word == QLatin1String("private")) {
            isPrivate = true;
            if (ruleBegin < 0)
                ruleBegin = wordBegin;
        } else if (word == QLatin1String("global")) {
            isGlobal = true;
            if (ruleBegin < 0)
                ruleBegin = wordBegin;
        } else if (word == QLatin1String("rule")) {
            // Callers pass the same object again and again, so the previous rule's strings and
            // description must be cleared first.
            rule = RuleText();
            rule.isPrivate = isPrivate;
            rule.isGlobal = isGlobal;
            rule.begin = ruleBegin < 0 ? wordBegin : ruleBegin;
            if (!readRule(rule)) {
                rule.wellFormed = false;
                skipToRuleEnd();
            }
            // The end is exclusive, one past the last character consumed, as the span code of the
            // callers expects.
            rule.end = i;
            return true;
        } else {
            m_junk = true;
            isPrivate = isGlobal = false;
            ruleBegin = -1;
        }
    }
}

// Call only where startsComment holds, since the second character is read unchecked. A line
// comment stops before its newline. An unclosed block comment uses up the rest of the text and
// gives false.
bool RuleScanner::comment()
{
    if (t[i + 1] == QLatin1Char('/')) {
        while (!atEnd() && t[i] != QLatin1Char('\n'))
            ++i;
        return true;
    }
    const qsizetype close = t.indexOf(QLatin1String("*/"), i + 2);
    if (close < 0) {
        i = t.size();
        return false;
    }
    i = close + 2;
    return true;
}

void RuleScanner::skipBlanks()
{
    while (!atEnd()) {
        if (isBlank(t[i]))
            ++i;
        else if (startsComment())
            comment();
        else
            return;
    }
}

// Looks ahead with its own index and leaves the cursor alone. It tells a new rule from a word
// inside the current one: "private" before "rule" starts a rule, while "private" before another
// string is a modifier.
bool RuleScanner::atRuleStart() const
{
    if (atEnd() || !isWordCharacter(t[i]))
        return false;
    // Not inside a word, nor a string's name, count, offset or length ("$rule", "#rule"),
    // nor a module's field.
    if (i > 0 && (isWordCharacter(t[i - 1]) || QStringView(u"$#@!.").contains(t[i - 1])))
        return false;
    qsizetype k = i;
    for (;;) {
        const qsizetype start = k;
        while (k < t.size() && isWordCharacter(t[k]))
            ++k;
        const QStringView w = t.mid(start, k - start);
        if (w == QLatin1String("rule"))
            return true;
        // An "import" or "include" statement cannot stand inside a rule either.
        if (w == QLatin1String("import") || w == QLatin1String("include")) {
            // The quote is required, so a meta entry such as include = "x" is not taken for a
            // statement.
            while (k < t.size() && isBlank(t[k]))
                ++k;
            return k < t.size() && t[k] == QLatin1Char('"');
        }
        if (w != QLatin1String("private") && w != QLatin1String("global"))
            return false;
        while (k < t.size() && isBlank(t[k]))
            ++k;
        if (k >= t.size() || !isWordCharacter(t[k]))
            return false;
    }
}

QStringView RuleScanner::word()
{
    const qsizetype start = i;
    while (!atEnd() && isWordCharacter(t[i]))
        ++i;
    return t.mid(start, i - start);
}

// Reads a word and its colon. On failure the cursor returns to the start, and name is left
// untouched; on success it stands just past the colon.
bool RuleScanner::sectionKeyword(QString *name)
{
    const qsizetype start = i;
    const QStringView w = word();
    skipBlanks();
    if (w.isEmpty() || !at(':')) {
        i = start;
        return false;
    }
    ++i;
    *name = w.toString();
    return true;
}

// Starts on the opening quote and ends past the closing one. The text is handed over with its
// escapes as written, and null just skips it. A newline ends the attempt, so one missing quote
// cannot swallow the following lines.
bool RuleScanner::quoted(QString *raw)
{
    const qsizetype start = ++i;
    while (!atEnd()) {
        const QChar c = t[i];
        if (c == QLatin1Char('\n'))
            return false;
        if (c == QLatin1Char('"')) {
            if (raw)
                *raw = t.mid(start, i - start).toString();
            ++i;
            return true;
        }
        // A backslash takes the next character with it, so \" does not close the text. When the
        // backslash is the last character this steps past the end, hence the clamp after the loop.
        i += c == QLatin1Char('\\') ? 2 : 1;
    }
    i = std::min(i, t.size());
    return false;
}

// Unlike quoted, this keeps the delimiters and the trailing flags: /ab/i is appended whole, so
// that the flags are not lost.
bool RuleScanner::regex(QString *raw)
{
    const qsizetype start = i++;
    while (!atEnd()) {
        const QChar c = t[i];
        if (c == QLatin1Char('\n'))
            return false;
        if (c == QLatin1Char('/')) {
            ++i;
            // Takes the flags that directly follow the closing slash; there may be none.
            word();
            if (raw)
                raw->append(t.mid(start, i - start));
            return true;
        }
        i += c == QLatin1Char('\\') ? 2 : 1;
    }
    i = std::min(i, t.size());
    return false;
}

// Copies the text between the braces in pieces, leaving out comments. On failure the body may hold
// a part, which callers do not use as a complete string.
bool RuleScanner::hex(QString *body)
{
    qsizetype plain = ++i;
    while (!atEnd()) {
        if (t[i] == QLatin1Char('}')) {
            body->append(t.mid(plain, i - plain));
            ++i;
            return true;
        }
        if (startsComment()) {
            body->append(t.mid(plain, i - plain));
            if (!comment())
                return false;
            body->append(QLatin1Char(' '));
            plain = i;
            continue;
        }
        // Anything else (a brace, a letter past F, a "$" or ":") means the hex string
        // was never closed: what follows belongs to the rest of the rule.
        if (!isBlank(t[i]) && !isHexStringCharacter(t[i]))
            return false;
        ++i;
    }
    return false;
}

// Takes a rule from its name to its closing brace. False leaves the cursor where reading failed,
// and fields filled so far remain in the rule.
bool RuleScanner::readRule(RuleText &rule)
{
    skipBlanks();
    rule.name = word().toString();
    if (rule.name.isEmpty())
        return false;
    skipBlanks();
    if (at(':')) {
        rule.tagged = true;
        ++i;
        // Tags are passed over; only the fact that a colon was there is kept.
        for (skipBlanks(); !atEnd() && isWordCharacter(t[i]); skipBlanks())
            word();
    }
    if (!at('{'))
        return false;
    ++i;
    int section = 0; // 1 meta, 2 strings, 3 condition: each at most once, in this order
    for (;;) {
        skipBlanks();
        if (at('}')) {
            ++i;
            return true;
        }
        QString name;
        if (!sectionKeyword(&name))
            return false;
        // The section number only rises, so a "meta" after "strings", or a second "meta", falls
        // through to the refusal at the end.
        if (name == QLatin1String("meta") && section < 1) {
            section = 1;
            if (!readMeta(rule))
                return false;
        } else if (name == QLatin1String("strings") && section < 2) {
            section = 2;
            if (!readStrings(rule))
                return false;
        } else if (name == QLatin1String("condition") && section < 3) {
            // The condition reader also consumes the rule's closing brace, so no section can
            // follow it.
            return readCondition(rule);
        } else {
            return false;
        }
    }
}

bool RuleScanner::readMeta(RuleText &rule)
{
    for (;;) {
        skipBlanks();
        // The brace is left for readRule, which consumes it and ends the rule.
        if (atEnd() || at('}'))
            return true;
        // A new rule here means the current one was not closed; stopping before it lets next read
        // that rule in its own right.
        if (atRuleStart())
            return false;
        const qsizetype start = i;
        const QStringView key = word();
        skipBlanks();
        if (key.isEmpty())
            return false;
        if (at(':')) {
            // The keyword is given back so that sectionKeyword can read it together with its
            // colon.
            i = start; // the next section
            return true;
        }
        if (!at('='))
            return false;
        ++i;
        skipBlanks();
        if (at('"')) {
            QString raw;
            if (!quoted(&raw))
                return false;
            // The first description wins; later ones are checked for form and dropped.
            if (key == QLatin1String("description") && !rule.description)
                rule.description = unescaped(raw);
        } else if (at('-') || (!atEnd() && isWordCharacter(t[i]))) {
            // Numbers and bare words such as true share this branch. A minus needs something after
            // it.
            if (at('-'))
                ++i;
            if (word().isEmpty())
                return false;
        } else {
            return false;
        }
    }
}

bool RuleScanner::readStrings(RuleText &rule)
{
    for (;;) {
        skipBlanks();
        if (atEnd() || at('}'))
            return true;
        if (!at('$'))
            return isWordCharacter(t[i]); // the next section, read by the caller
        ++i;
        StringDefinition definition;
        // May be empty: a lone "$" is a valid anonymous string in the rule language.
        definition.id = word().toString();
        skipBlanks();
        if (!at('='))
            return false;
        ++i;
        skipBlanks();
        if (at('"')) {
            definition.kind = StringDefinition::Kind::text;
            if (!quoted(&definition.body))
                return false;
        } else if (at('{')) {
            definition.kind = StringDefinition::Kind::hex;
            if (!hex(&definition.body))
                return false;
        } else if (at('/') && !startsComment()) {
            definition.kind = StringDefinition::Kind::regex;
            if (!regex(&definition.body))
                return false;
        } else {
            return false;
        }
        // Modifiers, each a word with an optional argument list ("xor(1-3)",
        // 'base64("…")'); a word followed by ":" is the next section.
        for (;;) {
            skipBlanks();
            // The check for a rule start comes first because "private" can be a modifier of this
            // string or the beginning of the next rule.
            if (atEnd() || !isWordCharacter(t[i]) || atRuleStart())
                break;
            const qsizetype start = i;
            const QStringView modifier = word();
            skipBlanks();
            if (at(':')) {
                // Without this step back, "condition" in "condition:" would be lost as a modifier
                // and the caller would find no section.
                i = start;
                break;
            }
            // "private" does not change what a string matches, so it leaves the flag alone;
            // another modifier, even "ascii", clears it.
            if (modifier != QLatin1String("private"))
                definition.exact = false;
            if (at('(')) {
                ++i;
                // Quoted arguments are read whole, so the ")" in base64("a)b") does not end the
                // list. A brace outside quotes means the list was not closed.
                for (skipBlanks(); !at(')'); skipBlanks()) {
                    if (atEnd() || at('}') || at('{'))
                        return false;
                    if (at('"')) {
                        if (!quoted(nullptr))
                            return false;
                    } else {
                        ++i;
                    }
                }
                ++i;
            }
        }
        // Added only once its modifiers are read, so a string that failed midway is not in the
        // list.
        rule.strings.append(definition);
    }
}

// Copies the condition with comments replaced by a blank. Outside quoted texts and regular
// expressions a condition has no braces, so the first one found closes the rule.
bool RuleScanner::readCondition(RuleText &rule)
{
    QString condition;
    qsizetype plain = i; // the start of the text not yet copied
    for (;;) {
        if (atEnd())
            return false;
        const QChar c = t[i];
        if (c == QLatin1Char('}')) {
            condition.append(t.mid(plain, i - plain));
            ++i;
            rule.condition = std::move(condition);
            return true;
        }
        if (startsComment()) {
            condition.append(t.mid(plain, i - plain));
            if (!comment())
                return false;
            condition.append(QLatin1Char(' '));
            plain = i;
        } else if (c == QLatin1Char('"')) {
            if (!quoted(nullptr))
                return false;
        } else if (c == QLatin1Char('/')) {
            // The expression is skipped as a unit and stays in the copied text; the brace in
            // /a{2}/ therefore does not close the rule.
            if (!regex(nullptr))
                return false;
        } else if (isWordCharacter(c)) {
            // A whole word at a time; "rule" here means this rule was never closed.
            if (atRuleStart())
                return false;
            word();
        } else {
            ++i;
        }
    }
}

// Goes on from where reading failed and stops after a closing brace or just before a new rule, so
// one damaged rule does not cost its neighbour.
void RuleScanner::skipToRuleEnd()
{
    while (!atEnd()) {
        const QChar c = t[i];
        if (c == QLatin1Char('}')) {
            ++i;
            return;
        }
        if (isWordCharacter(c)) {
            if (atRuleStart())
                return;
            word();
            continue;
        }
        if (startsComment()) {
            comment();
        } else if (c == QLatin1Char('"')) {
            // A failed read stops at the newline, and the step moves past it.
            if (!quoted(nullptr))
                ++i;
        } else if (c == QLatin1Char('{')) {
            QString ignored;
            // In { 4D 5A } the closing brace belongs to the string, not to the rule, so the pair
            // is consumed together. If this was another brace, such as the rule's own, hex stops
            // at the first foreign character and the scan continues there.
            hex(&ignored);
            continue;
        } else {
            ++i;
        }
    }
}

QString RuleScanner::unescaped(const QString &raw)
{
    if (!raw.contains(QLatin1Char('\\')))
        return raw;
    // Works on bytes because \x escapes name bytes, and several may form one character: \xC3\xA9
    // is joined before decoding and gives "é".
    QByteArray bytes;
    const QByteArray utf8 = raw.toUtf8();
    for (qsizetype k = 0; k < utf8.size(); ++k) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (utf8[k] != '\\' || k + 1 >= utf8.size()) {
            bytes.append(utf8[k]);
            continue;
        }
        const char e = utf8[++k];
        if (e == 't') {
            bytes.append('\t');
        } else if (e == 'n') {
            // The bounds check needs both digits present: \x41 becomes "A", while a cut-off \x4
            // falls to the last branch and gives "x4".
            bytes.append('\n');
        } else if (e == 'x' && k + 2 < utf8.size() && std::isxdigit(uchar(utf8[k + 1]))
                   && std::isxdigit(uchar(utf8[k + 2]))) {
            bytes.append(char(QByteArray(utf8.constData() + k + 1, 2).toInt(nullptr, 16)));
            k += 2;
        } else {
            bytes.append(e);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace XProtect
