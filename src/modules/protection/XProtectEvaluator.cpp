#include "modules/protection/XProtect.h"

#include "engine/FileDigest.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

// Byte patterns are matched without backtracking: the evaluator keeps the set of
// positions a partial match can have reached, for every start position at once. A plain
// byte filters and shifts the set, a jump widens every position to a range (one sweep
// with a running count), so a pattern costs at most bytes × tokens however many jumps
// it has. Patterns are only evaluated in windows around the places where their longest
// run of plain bytes occurs; those places are found for all strings of a rule list in
// one pass over the file.

namespace XProtect {

namespace {

using Token = BytePattern::Token;

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return int64Max;
    return sum;
}

// Runs tokens [from, tokens.size()) over `bytes`, starting from the positions [lo, hi]
// marked in `in` (positions 0..n, n being the end). True when some position is still
// reachable after the last token.
class Reach
{
public:
    bool run(const QList<Token> &tokens, qsizetype from, QByteArrayView bytes, qint64 lo, qint64 hi)
    {
        const qint64 n = bytes.size();
        const auto *data = reinterpret_cast<const quint8 *>(bytes.data());
        m_in.assign(size_t(n + 2), 0);
        m_out.assign(size_t(n + 2), 0);
        std::fill(m_in.begin() + lo, m_in.begin() + hi + 1, quint8(1));
        for (qsizetype t = from; t < tokens.size(); ++t) {
            const Token &token = tokens[t];
            quint8 *in = m_in.data();
            quint8 *out = m_out.data();
            if (token.kind == Token::Kind::gap) {
                const qint64 mn = token.minimum, mx = std::min(token.maximum, n);
                if (mn < 0 || mn > mx || mn > n - lo)
                    return false;
                const qint64 newLo = lo + mn, newHi = std::min(hi + mx, n);
                // A running count of the reachable positions in [j - mx, j - mn]: position
                // j - mn enters it (while that is at most hi), j - mx - 1 leaves it (once
                // that is at least lo; it never passes hi before newHi).
                const qint64 enterEnd = std::min(newHi, hi + mn);
                const qint64 leaveStart = lo + mx + 1;
                qint64 count = 0;
                for (qint64 j = newLo; j <= newHi; ++j) {
                    if (j <= enterEnd)
                        count += in[j - mn];
                    if (j >= leaveStart)
                        count -= in[j - mx - 1];
                    out[j] = count > 0;
                }
                lo = newLo;
                hi = newHi;
            } else {
                const qint64 top = std::min(hi, n - 1);
                if (top < lo)
                    return false;
                if (token.kind == Token::Kind::byte) {
                    const quint8 v = token.value;
                    for (qint64 p = lo; p <= top; ++p)
                        out[p + 1] = in[p] & quint8(data[p] == v);
                } else {
                    std::memcpy(out + lo + 1, in + lo, size_t(top - lo + 1));
                }
                lo = lo + 1;
                hi = top + 1;
            }
            while (lo <= hi && !out[lo])
                ++lo;
            while (hi >= lo && !out[hi])
                --hi;
            if (lo > hi)
                return false;
            m_in.swap(m_out);
        }
        return true;
    }

private:
    std::vector<quint8> m_in, m_out;
};

bool evaluateWindow(const BytePattern &pattern, QByteArrayView bytes, qint64 a, qint64 b, Reach &reach)
{
    const QByteArrayView window = bytes.sliced(a, b - a);
    return reach.run(pattern.tokens, 0, window, 0, window.size());
}

// The window of the bytes in which a match whose longest plain run starts at `q` lies.
std::pair<qint64, qint64> windowAround(const BytePattern &pattern, qint64 q, qint64 n)
{
    const qint64 a = pattern.prefixMaximum >= q ? 0 : q - pattern.prefixMaximum;
    const qint64 b = std::min(n, saturatingAdd(saturatingAdd(q, pattern.anchor.size()), pattern.suffixMaximum));
    return {a, b};
}

// Windows arrive in increasing order; overlapping ones are merged before they are evaluated,
// so no byte is looked at twice for one pattern.
struct WindowMerger
{
    qint64 a = -1, b = -1;
    bool add(const BytePattern &pattern, QByteArrayView bytes, qint64 na, qint64 nb, Reach &reach)
    {
        if (a >= 0 && na <= b) {
            b = std::max(b, nb);
            return false;
        }
        const bool found = flush(pattern, bytes, reach);
        a = na;
        b = nb;
        return found;
    }
    bool flush(const BytePattern &pattern, QByteArrayView bytes, Reach &reach)
    {
        if (a < 0)
            return false;
        const bool found = evaluateWindow(pattern, bytes, a, b, reach);
        a = b = -1;
        return found;
    }
};

qint64 find(QByteArrayView bytes, QByteArrayView needle, qint64 from)
{
    if (from >= bytes.size())
        return -1;
    const void *at = ::memmem(bytes.data() + from, size_t(bytes.size() - from), needle.data(), size_t(needle.size()));
    return at ? static_cast<const char *>(at) - bytes.data() : -1;
}

bool occursWithoutIndex(const BytePattern &pattern, QByteArrayView bytes, Reach &reach)
{
    const qint64 n = bytes.size();
    if (pattern.literal)
        return !pattern.literal->isEmpty() && find(bytes, *pattern.literal, 0) >= 0;
    if (n < pattern.minimumLength)
        return false;
    if (pattern.anchor.isEmpty())
        return reach.run(pattern.tokens, 0, bytes, 0, n);
    // Where the plain run occurs densely the windows melt into one: once that one is
    // `chunk` bytes long, the rest of the buffer is evaluated in one sweep instead of
    // being looked through place by place (still at most bytes × tokens).
    const qint64 span = saturatingAdd(pattern.prefixMaximum, saturatingAdd(pattern.anchor.size(), pattern.suffixMaximum));
    const qint64 chunk = std::max<qint64>(64 * 1024, span > int64Max / 4 ? int64Max : span * 4);
    WindowMerger merger;
    for (qint64 q = find(bytes, pattern.anchor, 0); q >= 0; q = find(bytes, pattern.anchor, q + 1)) {
        const auto [a, b] = windowAround(pattern, q, n);
        if (merger.add(pattern, bytes, a, b, reach))
            return true;
        if (merger.b - merger.a >= chunk)
            merger.b = n;
        if (merger.b >= n)
            break; // later places only fall inside the window that reaches the end
    }
    return merger.flush(pattern, bytes, reach);
}

FileDigest::Algorithm digestAlgorithm(HashCheck::Algorithm a)
{
    switch (a) {
    case HashCheck::Algorithm::md5:
        return FileDigest::Algorithm::md5;
    case HashCheck::Algorithm::sha1:
        return FileDigest::Algorithm::sha1;
    case HashCheck::Algorithm::sha256:
        return FileDigest::Algorithm::sha256;
    }
    return FileDigest::Algorithm::sha256;
}

// The byte range a hash check digests: [start, end), clamped to the file.
std::pair<qint64, qint64> hashRange(const HashCheck &check, qint64 n)
{
    const qint64 start = std::min(check.offset, n);
    const qint64 end = check.length ? std::min(saturatingAdd(check.offset, std::max<qint64>(*check.length, 0)), n) : n;
    return {start, end};
}

} // namespace

bool BytePattern::matches(qsizetype from, qint64 at, QByteArrayView bytes) const
{
    if (from >= tokens.size())
        return true;
    if (at < 0 || at > bytes.size())
        return false;
    // A match from `at` spans at most the tokens' widest extent: only that much is looked at.
    qint64 span = 0;
    for (qsizetype t = from; t < tokens.size(); ++t)
        span = saturatingAdd(span, tokens[t].kind == Token::Kind::gap ? std::max<qint64>(tokens[t].maximum, 0) : 1);
    const QByteArrayView window = bytes.sliced(at, std::min<qint64>(bytes.size() - at, span));
    Reach reach;
    return reach.run(tokens, from, window, 0, 0);
}

bool BytePattern::occursIn(QByteArrayView bytes) const
{
    Reach reach;
    return occursWithoutIndex(*this, bytes, reach);
}

std::optional<quint32> readUInt32BigEndian(QByteArrayView bytes, qint64 at)
{
    if (at < 0 || bytes.size() < 4 || at > bytes.size() - 4)
        return std::nullopt;
    const auto *d = reinterpret_cast<const quint8 *>(bytes.data()) + at;
    return quint32(d[0]) << 24 | quint32(d[1]) << 16 | quint32(d[2]) << 8 | quint32(d[3]);
}

std::optional<quint32> readUInt32LittleEndian(QByteArrayView bytes, qint64 at)
{
    if (at < 0 || bytes.size() < 4 || at > bytes.size() - 4)
        return std::nullopt;
    const auto *d = reinterpret_cast<const quint8 *>(bytes.data()) + at;
    return quint32(d[3]) << 24 | quint32(d[2]) << 16 | quint32(d[1]) << 8 | quint32(d[0]);
}

bool matchesFileType(FileType type, QByteArrayView bytes)
{
    const auto magic = readUInt32BigEndian(bytes, 0);
    auto startsWith = [&](const char *two) {
        return bytes.size() >= 2 && bytes[0] == two[0] && bytes[1] == two[1];
    };
    switch (type) {
    case FileType::macho:
        if (!magic)
            return false;
        switch (*magic) {
        case 0xFEEDFACE: case 0xFEEDFACF: case 0xCEFAEDFE: case 0xCFFAEDFE: case 0xCAFEBABE: case 0xBEBAFECA:
            return true;
        default:
            return false;
        }
    case FileType::pe:
        return startsWith("MZ");
    case FileType::dylib: {
        if (!magic || bytes.size() < 16)
            return false;
        if (*magic == 0xFEEDFACE || *magic == 0xFEEDFACF)
            return readUInt32BigEndian(bytes, 12) == 6u;
        if (*magic == 0xCEFAEDFE || *magic == 0xCFFAEDFE)
            return readUInt32LittleEndian(bytes, 12) == 6u;
        return false;
    }
    case FileType::shebang:
        return startsWith("#!");
    case FileType::jxa:
        return readUInt32BigEndian(bytes, 0) == 0x4A734F73u && readUInt32BigEndian(bytes, 4) == 0x61444153u;
    }
    return false;
}

QString hexString(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex());
}

bool hashMatches(const HashCheck &check, QByteArrayView bytes)
{
    const auto [start, end] = hashRange(check, bytes.size());
    if (start >= end)
        return false;
    const QByteArray digest = FileDigest::ofBytes(digestAlgorithm(check.algorithm), bytes.sliced(start, end - start));
    return hexString(digest) == check.digest.toLower();
}

// The index of a rule list: every string gets a slot; a string whose longest plain run
// has two bytes or more is found through an "atom" of up to four of those bytes, looked
// up by its first two bytes in a table while the file is read once.
struct RuleSet::Index
{
    struct Slot
    {
        const BytePattern *pattern = nullptr;
        qsizetype atomOffset = -1; // within the anchor; -1: not indexed
        QByteArray atom;
    };
    struct Entry
    {
        int slot;
    };

    QList<Rule> rules;
    std::vector<Slot> slotTable;
    std::vector<QHash<QString, int>> slotOf; // per rule: string id → slot
    std::vector<quint64> present = std::vector<quint64>(65536 / 64, 0);
    std::vector<quint32> bucketStart = std::vector<quint32>(65537, 0);
    std::vector<Entry> entries;

    static int atomScore(QByteArrayView atom)
    {
        // Prefer varied bytes, and bytes that fill padding and code less often.
        int score = 0;
        for (qsizetype i = 0; i < atom.size(); ++i) {
            const quint8 b = quint8(atom[i]);
            bool seen = false;
            for (qsizetype j = 0; j < i; ++j)
                seen |= atom[j] == atom[i];
            score += seen ? 1 : 4;
            if (b == 0x00 || b == 0xFF || b == 0x90 || b == 0xCC || b == 0x20)
                score -= 2;
        }
        return score;
    }

    void build()
    {
        slotOf.resize(size_t(rules.size()));
        std::vector<std::vector<Entry>> buckets(65536);
        for (qsizetype r = 0; r < rules.size(); ++r) {
            const Rule &rule = rules[r];
            for (auto it = rule.patterns.cbegin(); it != rule.patterns.cend(); ++it) {
                Slot slot;
                slot.pattern = &it.value();
                const QByteArray &anchor = slot.pattern->anchor;
                if (anchor.size() >= 2) {
                    const qsizetype width = std::min<qsizetype>(4, anchor.size());
                    int best = std::numeric_limits<int>::min();
                    for (qsizetype o = 0; o + width <= anchor.size(); ++o) {
                        const int score = atomScore(QByteArrayView(anchor).sliced(o, width));
                        if (score > best) {
                            best = score;
                            slot.atomOffset = o;
                        }
                    }
                    slot.atom = anchor.mid(slot.atomOffset, width);
                    const quint16 key = quint16(quint8(slot.atom[0]) | quint8(slot.atom[1]) << 8);
                    buckets[key].push_back(Entry{int(slotTable.size())});
                    present[key >> 6] |= quint64(1) << (key & 63);
                }
                slotOf[size_t(r)].insert(it.key(), int(slotTable.size()));
                slotTable.push_back(slot);
            }
        }
        for (size_t key = 0; key < buckets.size(); ++key) {
            bucketStart[key] = quint32(entries.size());
            entries.insert(entries.end(), buckets[key].begin(), buckets[key].end());
        }
        bucketStart[65536] = quint32(entries.size());
    }
};

RuleSet::RuleSet(QList<Rule> rules)
    : d(std::make_unique<Index>())
{
    d->rules = std::move(rules);
    d->build();
}

RuleSet::~RuleSet() = default;

const QList<Rule> &RuleSet::rules() const { return d->rules; }

QList<Rule> RuleSet::evaluate(QByteArrayView bytes) const
{
    const qint64 n = bytes.size();
    const auto *data = reinterpret_cast<const quint8 *>(bytes.data());
    Reach reach;

    // 1. The cheap tests, rule by rule in order: size, file types, strings at 0. Digests
    //    cost a pass over the bytes each, so they are taken last (step 3), only for the
    //    rules whose every other condition holds.
    std::vector<int> candidates;
    enum State : quint8 { unused, needed, found };
    std::vector<quint8> state(d->slotTable.size(), unused);
    int fileTypeCache[5] = {-1, -1, -1, -1, -1};
    for (qsizetype r = 0; r < d->rules.size(); ++r) {
        const Rule &rule = d->rules[r];
        if ((rule.minSize && n < *rule.minSize) || (rule.maxSize && n > *rule.maxSize))
            continue;
        const bool typesPass = std::all_of(rule.fileTypes.cbegin(), rule.fileTypes.cend(), [&](FileType t) {
            int &cached = fileTypeCache[int(t)];
            if (cached < 0)
                cached = matchesFileType(t, bytes) ? 1 : 0;
            return cached == 1;
        });
        if (!typesPass)
            continue;
        // A digest range that lies outside the bytes fails without a digest.
        const bool rangesPass = std::all_of(rule.hashes.cbegin(), rule.hashes.cend(), [&](const HashCheck &check) {
            const auto [start, end] = hashRange(check, n);
            return start < end;
        });
        if (!rangesPass)
            continue;
        const bool anchoredPass = std::all_of(rule.atZero.cbegin(), rule.atZero.cend(), [&](const QString &id) {
            const auto it = rule.patterns.constFind(id);
            return it != rule.patterns.cend() && it->matches(0, 0, bytes);
        });
        if (!anchoredPass)
            continue;
        candidates.push_back(int(r));
        const auto &ruleSlots = d->slotOf[size_t(r)];
        auto need = [&](const QString &id) {
            const auto it = ruleSlots.constFind(id);
            if (it != ruleSlots.cend())
                state[size_t(*it)] = needed;
        };
        for (const QString &id : rule.singles)
            need(id);
        for (const Group &group : rule.groups) {
            for (const QString &id : group.ids)
                need(id);
        }
    }
    if (candidates.empty())
        return {};

    // 2. Where the strings occur: strings without a usable atom on their own, the others in
    //    one pass over the bytes.
    qsizetype open = 0;
    std::vector<WindowMerger> mergers(d->slotTable.size());
    for (size_t s = 0; s < d->slotTable.size(); ++s) {
        if (state[s] != needed)
            continue;
        const Index::Slot &slot = d->slotTable[s];
        if (slot.atomOffset < 0) {
            state[s] = occursWithoutIndex(*slot.pattern, bytes, reach) ? found : unused;
        } else if (n < slot.pattern->minimumLength) {
            state[s] = unused;
        } else {
            ++open;
        }
    }
    for (qint64 i = 0; open > 0 && i + 1 < n; ++i) {
        const quint16 key = quint16(data[i] | data[i + 1] << 8);
        if (!(d->present[key >> 6] >> (key & 63) & 1))
            continue;
        for (quint32 e = d->bucketStart[key]; e < d->bucketStart[key + 1]; ++e) {
            const int s = d->entries[e].slot;
            if (state[size_t(s)] != needed)
                continue;
            const Index::Slot &slot = d->slotTable[size_t(s)];
            const qint64 atomLength = slot.atom.size();
            if (atomLength > 2 && (i + atomLength > n || std::memcmp(data + i + 2, slot.atom.constData() + 2, size_t(atomLength - 2)) != 0))
                continue;
            const BytePattern &pattern = *slot.pattern;
            const qint64 q = i - slot.atomOffset; // where the anchor starts
            const qint64 anchorLength = pattern.anchor.size();
            if (q < 0 || q + anchorLength > n || std::memcmp(data + q, pattern.anchor.constData(), size_t(anchorLength)) != 0)
                continue;
            bool hit = false;
            if (pattern.literal) {
                hit = true; // the anchor of a literal is the literal
            } else {
                const auto [a, b] = windowAround(pattern, q, n);
                hit = mergers[size_t(s)].add(pattern, bytes, a, b, reach);
            }
            if (hit) {
                state[size_t(s)] = found;
                --open;
            }
        }
    }
    for (size_t s = 0; s < d->slotTable.size(); ++s) {
        if (state[s] == needed && !d->slotTable[s].pattern->literal && mergers[s].flush(*d->slotTable[s].pattern, bytes, reach))
            state[s] = found;
    }

    // 3. The string conditions of the rules that are left, then their digests, each range
    //    digested once per algorithm.
    struct Digest
    {
        HashCheck::Algorithm algorithm;
        qint64 start, end;
        QString hex;
    };
    QList<Digest> digests;
    auto hashPasses = [&](const HashCheck &check) {
        const auto [start, end] = hashRange(check, n);
        for (const Digest &known : std::as_const(digests)) {
            if (known.algorithm == check.algorithm && known.start == start && known.end == end)
                return known.hex == check.digest.toLower();
        }
        const QString hex = hexString(FileDigest::ofBytes(digestAlgorithm(check.algorithm), bytes.sliced(start, end - start)));
        digests.append(Digest{check.algorithm, start, end, hex});
        return hex == check.digest.toLower();
    };
    QList<Rule> result;
    for (int r : candidates) {
        const Rule &rule = d->rules[r];
        const auto &ruleSlots = d->slotOf[size_t(r)];
        auto occurs = [&](const QString &id) {
            const auto it = ruleSlots.constFind(id);
            return it != ruleSlots.cend() && state[size_t(*it)] == found;
        };
        if (!std::all_of(rule.singles.cbegin(), rule.singles.cend(), occurs))
            continue;
        const bool groupsPass = std::all_of(rule.groups.cbegin(), rule.groups.cend(), [&](const Group &group) {
            const qint64 count = std::count_if(group.ids.cbegin(), group.ids.cend(), occurs);
            switch (group.mode) {
            case Group::Mode::all:
                return count == group.ids.size();
            case Group::Mode::any:
                return count >= 1;
            case Group::Mode::atLeast:
                return count >= group.count;
            }
            return false;
        });
        if (groupsPass && std::all_of(rule.hashes.cbegin(), rule.hashes.cend(), hashPasses))
            result.append(rule);
    }
    return result;
}

QList<Rule> evaluate(QByteArrayView bytes)
{
    static const RuleSet set(rules());
    return set.evaluate(bytes);
}

} // namespace XProtect
