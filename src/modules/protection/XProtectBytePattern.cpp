// Byte patterns as rules write them: a hex string read into tokens, and a pattern
// prepared for the evaluator (its fewest bytes, its literal form, its anchor).
#include "modules/protection/XProtect.h"

#include "modules/protection/XProtectNumbers.h"

#include <algorithm>

namespace XProtect {

namespace {

// Overflow needs both operands to have the same sign, so the sign of b alone tells which end to
// stop at. A wrapped sum would turn a huge jump into a negative width and spoil the windows cut
// from it.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? int64Max : int64Min;
    return sum;
}

} // namespace

BytePattern::BytePattern(QList<Token> list)
    : tokens(std::move(list))
{
    bool allBytes = true;
    QByteArray bytes;
    for (const Token &t : std::as_const(tokens)) {
        if (t.kind == Token::Kind::byte) {
            bytes.append(char(t.value));
        } else {
            allBytes = false;
        }
        minimumLength = saturatingAdd(minimumLength, t.kind == Token::Kind::gap ? std::max<qint64>(t.minimum, 0) : 1);
    }
    // When every token is a plain byte, the anchor found below is this same string; the evaluator
    // relies on that and takes an anchor hit as a full match.
    if (allBytes)
        literal = bytes;

    // The longest run of plain bytes.
    qsizetype bestStart = 0, bestLength = 0;
    for (qsizetype i = 0; i < tokens.size();) {
        if (tokens[i].kind != Token::Kind::byte) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < tokens.size() && tokens[j].kind == Token::Kind::byte)
            ++j;
        // Only a strictly longer run replaces the best, so the first of equal runs stays. Without
        // any plain byte the anchor is empty and the suffix covers all tokens.
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    anchorToken = bestStart;
    for (qsizetype i = bestStart; i < bestStart + bestLength; ++i)
        anchor.append(char(tokens[i].value));
    auto span = [](const Token &t, bool most) -> qint64 {
        if (t.kind != Token::Kind::gap)
            return 1;
        return std::max<qint64>(most ? t.maximum : t.minimum, 0);
    };
    // The widest prefix is how far a window reaches back from an anchor hit; a value too small
    // would cut off the start of a match.
    for (qsizetype i = 0; i < bestStart; ++i) {
        prefixMinimum = saturatingAdd(prefixMinimum, span(tokens[i], false));
        prefixMaximum = saturatingAdd(prefixMaximum, span(tokens[i], true));
    }
    for (qsizetype i = bestStart + bestLength; i < tokens.size(); ++i)
        suffixMaximum = saturatingAdd(suffixMaximum, span(tokens[i], true));
}

std::optional<BytePattern> parseHexPattern(const QString &body)
{
    // Alternatives need branches, and a token list is one straight sequence.
    if (body.contains('|') || body.contains('('))
        return std::nullopt;
    auto hexValue = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    QList<BytePattern::Token> tokens;
    tokens.reserve(body.size() / 2);
    for (qsizetype i = 0; i < body.size();) {
        const QChar c = body[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == '?') {
            // "??" is any byte; a single "?" is half a byte ("?4"), which is not matched here.
            if (i + 1 >= body.size() || body[i + 1] != '?')
                return std::nullopt;
            tokens.append(BytePattern::Token::anyByte());
            i += 2;
            continue;
        }
        if (c == '[') {
            const qsizetype close = body.indexOf(']', i + 1);
            if (close < 0)
                return std::nullopt;
            // "[n]" or "[n-m]"; an open jump "[n-]" or "[-]" has no upper bound and is
            // not matched here.
            const QString inside = body.mid(i + 1, close - i - 1);
            const qsizetype dash = inside.indexOf('-');
            const auto low = decimal(QStringView(inside).left(dash < 0 ? inside.size() : dash).trimmed(), false);
            if (!low)
                return std::nullopt;
            // "[4]" is a jump of exactly 4 bytes, so both ends start out equal.
            qint64 high = *low;
            if (dash >= 0) {
                const auto upper = decimal(QStringView(inside).mid(dash + 1).trimmed(), false);
                if (!upper)
                    return std::nullopt;
                high = *upper;
            }
            tokens.append(BytePattern::Token::gap(*low, high));
            i = close + 1;
            continue;
        }
        if (i + 1 >= body.size())
            return std::nullopt;
        // Both digits must be adjacent: "4 D" and a lone last digit are refused. "4D" gives 4 * 16
        // + 13 = 77.
        const int hi = hexValue(c), lo = hexValue(body[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        tokens.append(BytePattern::Token::byte(quint8(hi * 16 + lo)));
        i += 2;
    }
    if (tokens.isEmpty())
        return std::nullopt;
    return BytePattern(tokens);
}

} // namespace XProtect
