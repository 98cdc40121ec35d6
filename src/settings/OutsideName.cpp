/*
 * Copies a string one code point at a time, dropping what must not be shown and holding back white
 * space until a visible character follows it.
 */
#include "settings/OutsideName.h"

namespace OutsideName {

QString clean(const QString &raw, int maximumLength)
{
    QString out;
    out.reserve(std::min<qsizetype>(raw.size(), qsizetype(maximumLength) + 1));
    bool pendingSpace = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        char32_t code = c.unicode();
        qsizetype width = 1;
        if (c.isHighSurrogate() && i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, raw.at(i + 1));
            width = 2;
        } else if (c.isSurrogate()) {
            continue; // a lone half of a pair
        }
        const QChar::Category category = QChar::category(code);
        // Tested before the control category because tabs and line breaks belong to both: here
        // they become a space instead of vanishing, so "a", tab, "b" reads "a b".
        if (QChar::isSpace(code) || category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            pendingSpace = !out.isEmpty();
            i += width - 1;
            continue;
        }
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate
            || category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse) {
            i += width - 1;
            continue;
        }
        if (pendingSpace) {
            if (out.size() + 1 > maximumLength)
                break;
            out.append(QLatin1Char(' '));
            pendingSpace = false;
        }
        // Lengths count UTF-16 units, so a surrogate pair needs two: with a limit of 3, "ab"
        // followed by an emoji stays "ab".
        if (out.size() + width > maximumLength)
            break;
        out.append(raw.mid(i, width));
        i += width - 1;
    }
    return out;
}

} // namespace OutsideName
