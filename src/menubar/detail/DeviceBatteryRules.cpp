/*
 * Maps a battery percent to colours, a warning and a fill, each function working from the number
 * alone.
 */
#include "menubar/detail/DeviceBatteryRules.h"

namespace DeviceBatteryRules {

QString levelColor(int percent)
{
    if (percent > 20)
        return QStringLiteral("green");
    if (percent > 10)
        return QStringLiteral("orange");
    return QStringLiteral("red");
}

QString levelTextColor(int percent)
{
    return percent > 20 ? QStringLiteral("secondary") : QStringLiteral("orange");
}

bool showsWarning(int percent)
{
    return percent <= 20;
}

double barFraction(int percent)
{
    // The divisor 100.0 forces floating point: 85 gives 0.85, where whole-number division would
    // give 0.
    return percent / 100.0;
}

QString levelText(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace DeviceBatteryRules
