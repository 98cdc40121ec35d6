/*
 * Turns a byte count into a short text by dividing by 1,000 until the value fits a unit, rounding,
 * and writing it with the current language's decimal sign. Counts below 1,000 take their wording
 * from the text table instead.
 */
#include "settings/ByteCount.h"

#include "settings/Localization.h"

#include <cmath>

QString byteCountText(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0 KB");
    const bool negative = bytes < 0;
    // Converted before the sign is turned, because the lowest qint64 has no positive counterpart
    // and negating it would overflow.
    const double magnitude = negative ? -double(bytes) : double(bytes);
    const QString sign = negative ? QStringLiteral("-") : QString();
    // Zero is handled above, so this covers 1 to 999. The sign is added outside the translated
    // text.
    if (magnitude < 1000.0)
        return sign + localized(QStringLiteral("size.bytes"), {qint64(magnitude)});

    // Both arrays are indexed by unit and must stay equally long; the limit 5 below is their last
    // index.
    static const char *units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    int unit = 0;
    // The count starts in KB. For 1,234,567 bytes that is 1234.567, and one turn of the loop makes
    // it 1.234567 MB, shown as "1.2 MB".
    double value = magnitude / 1000.0;
    while (unit < 5 && value >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    double factor = std::pow(10.0, decimals[unit]);
    double rounded = std::round(value * factor) / factor;
    if (rounded >= 1000.0 && unit < 5) { // 999,999 bytes is "1 MB", not "1000 KB"
        ++unit;
        // Divides the unrounded value, so the new unit is rounded just once, with its own number
        // of decimals.
        value /= 1000.0;
        factor = std::pow(10.0, decimals[unit]);
        rounded = std::round(value * factor) / factor;
    }
    const QLocale locale = localizationLocale();
    QString number = locale.toString(rounded, 'f', decimals[unit]);
    // Only a number with decimals may lose zeros; otherwise "100 KB" would become "1 KB". "3.0"
    // loses its zero and then the bare point.
    if (decimals[unit] > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith('0'))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    number.remove(locale.groupSeparator());
    return sign + number + ' ' + QLatin1String(units[unit]);
}
