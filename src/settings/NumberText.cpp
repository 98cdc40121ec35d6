#include "settings/NumberText.h"

#include "settings/Localization.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

QString decimalSeparator() { return localizationLocale().decimalPoint(); }

QString decimalText(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("\u2013");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-\u221E") : QStringLiteral("\u221E");
    decimals = std::clamp(decimals, 0, 20);
    // Formatted without a locale first, then given the language's separator: the
    // number's digits never depend on the locale's grouping or its digit forms.
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0; // a value that rounds to zero shows as 0, never as -0
    QString text = QString::number(value, 'f', decimals);
    if (decimals > 0)
        text.replace(QLatin1Char('.'), decimalSeparator());
    return text;
}

QString signedDecimalText(double value, int decimals)
{
    if (std::isnan(value))
        return decimalText(value, decimals);
    // The sign is the value's, also when it rounds to zero: a tiny drop reads "-0.0".
    return (std::signbit(value) ? QLatin1Char('-') : QLatin1Char('+')) + decimalText(std::abs(value), decimals);
}

QString byteRateText(double bytesPerSecond)
{
    constexpr double kilo = 1000.0;
    constexpr double mega = kilo * kilo;
    const double rate = std::isnan(bytesPerSecond) ? 0.0 : bytesPerSecond;
    if (rate >= mega)
        return decimalText(rate / mega, 1) + QStringLiteral(" MB/s");
    if (rate >= kilo)
        return decimalText(rate / kilo, 0) + QStringLiteral(" KB/s");
    return decimalText(rate, 0) + QStringLiteral(" B/s");
}
