/*
 * Reads key files, texts of "[group]" headers and key=value lines, into memory, answers lookups
 * and rewrites single list values. parse fills m_groups in file order, and the lookups, setList
 * and toBytes all work on that. A line that was read keeps its bytes and toBytes writes those
 * back, so only lines made by setList are encoded from their text. Where a group or key is
 * repeated, the last occurrence counts for reading and is the one setList replaces.
 */
#include "engine/KeyFile.h"

#include "engine/DesktopEntryFormat.h"

namespace {

// Writes one element so that list() splits it right: "a;b" becomes "a\;b". A line break has to be
// escaped, or parse would see two lines. Only a leading space needs "\s", since parse skips the
// blanks after "=".
QString escapeElement(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case ';': out += QStringLiteral("\\;"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case ' ': out += i == 0 ? QStringLiteral("\\s") : QStringLiteral(" "); break;
        default: out += c;
        }
    }
    return out;
}

// A line's bytes, never null (a blank line read is kept as read too).
QByteArray asRead(const QByteArray &bytes)
{
    // Null bytes are left to mean a line made in memory, which toBytes encodes from its text.
    return bytes.isNull() ? QByteArray("") : bytes;
}

} // namespace

KeyFile KeyFile::parse(const QByteArray &text)
{
    KeyFile file;
    // The unnamed group takes the lines before the first header, so last() below is valid from the
    // start.
    file.m_groups.append(Group{});
    QList<QByteArray> lines = text.split('\n');
    // A text ending in a line break splits into one empty piece too many; kept, it would come back
    // from toBytes as an extra blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray &bytes : lines) {
        QString line = QString::fromUtf8(bytes);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // The header is stored as its group's first line, which setList relies on when it
            // inserts.
            file.m_groups.append(Group{trimmed.mid(1, trimmed.size() - 2), {{line, {}, {}, asRead(bytes)}}});
            continue;
        }
        Line entry{line, {}, {}, asRead(bytes)};
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Comments and lines without a key are kept with an empty key. The first "=" splits: "Name
        // = a=b" gives "Name" and "a=b".
        if (!trimmed.startsWith(QLatin1Char('#')) && eq > 0) {
            entry.key = line.left(eq).trimmed();
            // Blanks after "=" are not part of the value (a leading blank is written "\s").
            qsizetype start = eq + 1;
            while (start < line.size() && (line.at(start) == QLatin1Char(' ') || line.at(start) == QLatin1Char('\t')))
                ++start;
            entry.rawValue = line.mid(start);
        }
        file.m_groups.last().lines.append(entry);
    }
    return file;
}

// Ends each line with a line break, so a text read without a final one gains it.
QByteArray KeyFile::toBytes() const
{
    QByteArray out;
    for (const Group &group : m_groups)
        for (const Line &line : group.lines)
            out += (line.bytes.isNull() ? line.text.toUtf8() : line.bytes) + '\n';
    return out;
}

const KeyFile::Group *KeyFile::findGroup(const QString &name) const
{
    // A repeated header continues its group, as the format's readers do; the last
    // section with the key is the one looked at.
    const Group *found = nullptr;
    for (const Group &group : m_groups)
        if (!group.name.isEmpty() && group.name == name)
            found = &group;
    return found;
}

bool KeyFile::hasGroup(const QString &group) const
{
    return findGroup(group) != nullptr;
}

// Tells a missing key (nullopt) from one with nothing after "=".
std::optional<QString> KeyFile::value(const QString &group, const QString &key) const
{
    std::optional<QString> found;
    for (const Group &g : m_groups) {
        if (g.name.isEmpty() || g.name != group)
            continue;
        for (const Line &line : g.lines)
            if (line.key == key)
                found = DesktopEntryFormat::unescapeListElement(line.rawValue);
    }
    return found;
}

QStringList KeyFile::list(const QString &group, const QString &key) const
{
    std::optional<QString> raw;
    for (const Group &g : m_groups) {
        if (g.name.isEmpty() || g.name != group)
            continue;
        for (const Line &line : g.lines)
            if (line.key == key)
                raw = line.rawValue;
    }
    if (!raw)
        return {};
    // Split at the ";" that are not escaped, then undo the escapes of each element.
    QStringList out;
    QString part;
    for (qsizetype i = 0; i < raw->size(); ++i) {
        const QChar c = raw->at(i);
        // An escaped character is taken along with its backslash, so "a\;b;c" splits into "a\;b"
        // and "c", while the ";" after "\\" still separates.
        if (c == QLatin1Char('\\') && i + 1 < raw->size()) {
            part += c;
            part += raw->at(++i);
            continue;
        }
        if (c == QLatin1Char(';')) {
            out.append(DesktopEntryFormat::unescapeListElement(part));
            part.clear();
            continue;
        }
        part += c;
    }
    // The last element may lack its ";". A closing ";" adds no empty element, but "a;;b" has one
    // in the middle.
    if (!part.isEmpty())
        out.append(DesktopEntryFormat::unescapeListElement(part));
    return out;
}

// The key must not be empty, as header, comment and blank lines carry an empty key and would
// match.
void KeyFile::setList(const QString &group, const QString &key, const QStringList &values)
{
    QString raw;
    // An empty list is written as "key=", a list of one empty element as "key=;", and list() reads
    // them back as different.
    for (const QString &value : values)
        raw += escapeElement(value) + QLatin1Char(';');
    const QString text = key + QLatin1Char('=') + raw;
    // The last line of the key is the one that counts: it takes the new value and the
    // earlier ones go.
    qsizetype targetGroup = -1, keyGroup = -1, keyLine = -1;
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        if (m_groups.at(g).name.isEmpty() || m_groups.at(g).name != group)
            continue;
        targetGroup = g;
        for (qsizetype l = 0; l < m_groups.at(g).lines.size(); ++l)
            if (m_groups.at(g).lines.at(l).key == key) {
                keyGroup = g;
                keyLine = l;
            }
    }
    if (keyGroup >= 0) {
        m_groups[keyGroup].lines[keyLine] = Line{text, key, raw, {}};
        for (qsizetype g = 0; g < m_groups.size(); ++g) {
            if (m_groups.at(g).name != group)
                continue;
            // Backwards, so that a removal doesn't shift the lines still to be visited.
            for (qsizetype l = m_groups.at(g).lines.size() - 1; l >= 0; --l)
                if (m_groups.at(g).lines.at(l).key == key && !(g == keyGroup && l == keyLine))
                    m_groups[g].lines.removeAt(l);
        }
        return;
    }
    Group *target = targetGroup >= 0 ? &m_groups[targetGroup] : nullptr;
    if (!target) {
        // A blank line between groups, as the format's writers leave one.
        Group &previous = m_groups.last();
        if (!previous.lines.isEmpty() && !previous.lines.last().text.trimmed().isEmpty())
            previous.lines.append(Line{});
        m_groups.append(Group{group, {{QLatin1Char('[') + group + QLatin1Char(']'), {}, {}, {}}}});
        // Taken after the append, which may move the groups in memory.
        target = &m_groups.last();
    }
    // After the group's last key, before the blank lines that end it.
    qsizetype at = target->lines.size();
    // Stops at 1 to stay below the header. With a header, "a=1" and two blank lines, it goes from
    // 4 to 2.
    while (at > 1 && target->lines.at(at - 1).key.isEmpty() && target->lines.at(at - 1).text.trimmed().isEmpty())
        --at;
    target->lines.insert(at, Line{text, key, raw, {}});
}
