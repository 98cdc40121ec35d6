/*
 * Turns decimal text into a signed 64-bit integer, refusing bad characters, a lone sign and
 * overflow alike with nullopt.
 */
#include "modules/protection/XProtectNumbers.h"

#include <QByteArray>

#include <charconv>

namespace XProtect {

std::optional<qint64> decimal(QStringView text, bool allowSign)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool sign = i == 0 && allowSign && (c == '+' || c == '-');
        if (!sign && (c < '0' || c > '9'))
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    // std::from_chars accepts a leading minus but no plus, so "+12" is parsed from the "1" on; a
    // second sign was already refused above.
    if (*begin == '+')
        ++begin;
    if (begin == end || (*begin == '-' && begin + 1 == end))
        return std::nullopt;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace XProtect
