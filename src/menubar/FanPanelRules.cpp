/*
 * Works out what the fan panel shows from plain numbers: texts, the fraction of full speed and
 * colour names. The functions keep no state and share one test for whether a fan turns, under
 * which NaN counts as standing still.
 */
#include "menubar/FanPanelRules.h"

#include "settings/Localization.h"

#include <algorithm>
#include <cmath>

namespace FanPanelRules {

namespace {

bool turning(double rpm)
{
    return rpm > 0; // false for NaN too
}

} // namespace

QString speedText(double actualRPM, const std::optional<double> &duty)
{
    // The turning test lets infinity through, so that is excluded separately before rounding to an
    // integer.
    if (!turning(actualRPM) || !std::isfinite(actualRPM))
        return localized(QStringLiteral("md.fan.auto"));
    QString text = QString::number(qint64(std::round(actualRPM))) + QStringLiteral(" rpm");
    // A duty of 1 % or less is left out; 2400 rpm at 0.42 reads "2400 rpm · 42%".
    if (duty && *duty > 0.01 && std::isfinite(*duty))
        text += QStringLiteral(" \u00B7 ") + QString::number(qint64(std::round(*duty * 100))) + QLatin1Char('%');
    return text;
}

double speedFraction(double actualRPM, double maxRPM)
{
    // Written as a negation so that a NaN maximum gives 0 too, and the division has a positive
    // divisor.
    if (!(maxRPM > 0) || !std::isfinite(actualRPM) || !turning(actualRPM))
        return 0;
    return std::min(actualRPM / maxRPM, 1.0);
}

QString speedTint(double actualRPM, double maxRPM)
{
    // With a maximum of 5000 the tint changes above 4000; exactly 4000 is still teal.
    return actualRPM > 0.8 * maxRPM ? QStringLiteral("orange") : QStringLiteral("teal");
}

QString speedTextColor(double actualRPM)
{
    return turning(actualRPM) ? QStringLiteral("primary") : QStringLiteral("secondary");
}

QString fanLabel(int index)
{
    return localized(QStringLiteral("md.fan"), {index + 1});
}

QString powerText(double watts, bool boosting, const std::optional<double> &delta)
{
    const QString wattsText = QString::asprintf("%.1f W", watts);
    if (!boosting || !delta)
        return wattsText;
    // The plus flag shows the sign for a rise as well: 2.5 becomes "+2.5 W".
    return localized(QStringLiteral("md.fan.idleDelta"), {wattsText, QString::asprintf("%+.1f W", *delta)});
}

QString boostText(bool boosting, int minutesLeft)
{
    return boosting ? localized(QStringLiteral("md.fan.boosted"), {minutesLeft}) : QString();
}

} // namespace FanPanelRules
