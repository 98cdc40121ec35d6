/*
 * Cuts a database's bytes into lines and looks each one up among the files of a check. feed()
 * takes pieces cut anywhere and holds an unfinished line in m_pending until a later piece or
 * finish() completes it. line() records hits by file index in the caller's collections. Damage
 * ends the feeding, and since the last line can also set it, damaged() has to be read after
 * finish().
 */
#include "modules/protection/SignatureLineReader.h"

#include <algorithm>
#include <charconv>

namespace SignatureDatabase {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

namespace {

QString signatureName(QByteArrayView raw)
{
    // A UTF-8 character takes at most 4 bytes, so 200 characters fit in 800 bytes; cutting first
    // avoids decoding a long field.
    QString name = QString::fromUtf8(raw.first(std::min<qsizetype>(raw.size(), maximumNameLength * 4)));
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    if (name.size() > maximumNameLength)
        name.truncate(maximumNameLength);
    return name.trimmed();
}

} // namespace

bool LineReader::feed(QByteArrayView bytes)
{
    m_total += bytes.size();
    if (m_total > maximumDatabaseBytes) {
        m_damaged = true;
        return false;
    }
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
        // Checked before anything is appended, so m_pending never grows past the limit: 4000 bytes
        // waiting and a piece of 97 are refused.
        if (m_pending.size() + piece.size() > maximumLineBytes) {
            m_damaged = true;
            return false;
        }
        if (end < 0) {
            m_pending.append(piece);
            return true;
        }
        // A line that lies whole within the piece is parsed in place, without a copy.
        if (m_pending.isEmpty()) {
            line(piece);
        } else {
            m_pending.append(piece);
            line(m_pending);
            m_pending.clear();
        }
        if (m_damaged)
            return false; // a damaged line ends the database
        bytes = bytes.sliced(end + 1);
    }
    return true;
}

void LineReader::finish()
{
    if (!m_pending.isEmpty())
        line(m_pending);
    m_pending.clear();
}

void LineReader::line(QByteArrayView text)
{
    if (text.endsWith('\r'))
        text.chop(1);
    // Blank lines are neither counted nor damage.
    if (text.isEmpty())
        return;
    ++m_lines;
    // digest:size:name[:more fields]
    const qsizetype first = text.indexOf(':');
    // second counts from after the first colon. In "ab:12:X", first is 2 and second is 2, so the
    // size is the 2 characters from 3 on and the rest starts at 2 + 1 + 2 + 1 = 6.
    const qsizetype second = first < 0 ? -1 : text.sliced(first + 1).indexOf(':');
    if (first <= 0 || second < 0) {
        m_damaged = true;
        return;
    }
    const QByteArrayView digest = text.first(first);
    const QByteArrayView size = text.sliced(first + 1, second);
    QByteArrayView rest = text.sliced(first + 1 + second + 1);
    // Size first: most lines end here. "*" stands for any size.
    std::optional<qint64> wanted;
    if (size != "*") {
        qint64 value = -1;
        const auto [ptr, ec] = std::from_chars(size.data(), size.data() + size.size(), value);
        // An empty size, "12a" and "-1" all count as damage.
        if (ec != std::errc() || ptr != size.data() + size.size() || value < 0) {
            m_damaged = true;
            return;
        }
        if (!m_lookup.m_sizes.contains(value))
            return;
        wanted = value;
    }
    // The hex lengths of MD5, SHA-1 and SHA-256.
    if (digest.size() != 32 && digest.size() != 40 && digest.size() != 64) {
        m_damaged = true;
        return;
    }
    // QByteArray::fromHex() skips characters that are not hex, so a bad digest would otherwise
    // turn into a shorter one unnoticed.
    for (char c : digest) {
        if (!isHex(c)) {
            m_damaged = true;
            return;
        }
    }
    if (digest.size() == 40)
        return; // SHA-1: not taken for files
    const auto it = m_lookup.m_byDigest.constFind(QByteArray::fromHex(digest.toByteArray()));
    if (it == m_lookup.m_byDigest.cend())
        return;
    const qsizetype nameEnd = rest.indexOf(':');
    if (nameEnd >= 0)
        rest = rest.first(nameEnd);
    for (int index : *it) {
        const Lookup::File &file = m_lookup.m_files[index];
        // The earlier size check only showed that some file has this size; here it must be the
        // file with this digest.
        if (wanted && *wanted != file.size)
            continue;
        if (m_kind == LineKind::harmless)
            m_harmless.insert(index);
        else if (!m_matches.contains(index))
            m_matches.insert(index, signatureName(rest));
    }
}

} // namespace SignatureDatabase
