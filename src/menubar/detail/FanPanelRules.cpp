/*
 * Words and colours one fan's readings and the panel's power and boost lines, using only the
 * arguments and the current language. The speed tests are written so that a reading that is not a
 * number counts as a standing fan.
 */
#include "menubar/detail/FanPanelRules.h"

#include "settings/Localization.h"
#include "settings/NumberText.h"

#include <cmath>

namespace FanPanelRules {

QString speedText(const FanStatus &fan)
{
    // The negated test also catches a value that is not a number, which <= 0 would let through to
    // llround().
    if (!(fan.actualRPM > 0))
        return localized(QStringLiteral("md.fan.auto"));
    QString text = QString::number(std::llround(fan.actualRPM)) + QStringLiteral(" rpm");
    // Duty is a fraction: 0.456 is shown as 46%. At 0.01 or below it is left out.
    if (fan.duty && *fan.duty > 0.01)
        text += QStringLiteral(" · ") + QString::number(std::llround(*fan.duty * 100)) + QLatin1Char('%');
    // A fan held by hand says so, with the speed it is driven towards when known.
    if (fan.manual)
        text += QStringLiteral(" · ") + (fan.targetRPM > 0 ? localized(QStringLiteral("md.fan.target"), {qint64(std::llround(fan.targetRPM))})
                                                          : localized(QStringLiteral("md.fan.manual")));
    return text;
}

double barFraction(const FanStatus &fan)
{
    if (!(fan.maxRPM > 0))
        return 0;
    // Only the upper end is limited: 6600 of 6000 gives 1.
    return std::min(1.0, fan.actualRPM / fan.maxRPM);
}

QString barTint(const FanStatus &fan)
{
    // With a maximum of 6000 the colour changes above 4800; exactly 4800 is still teal.
    return fan.actualRPM > 0.8 * fan.maxRPM ? QStringLiteral("orange") : QStringLiteral("teal");
}

QString speedColor(const FanStatus &fan)
{
    return fan.actualRPM > 0 ? QStringLiteral("primary") : QStringLiteral("secondary");
}

QString fanLabel(const FanStatus &fan)
{
    return localized(QStringLiteral("md.fan"), {fan.index + 1});
}

QString powerText(double watts, bool boosting, std::optional<double> delta)
{
    const QString wattsText = decimalText(watts, 1) + QStringLiteral(" W");
    // A change is worded only during a boost, even if one is known.
    if (!boosting || !delta)
        return wattsText;
    return localized(QStringLiteral("md.fan.idleDelta"), {wattsText, signedDecimalText(*delta, 1) + QStringLiteral(" W")});
}

QString boostText(bool boosting, int minutesLeft)
{
    return boosting ? localized(QStringLiteral("md.fan.boosted"), {minutesLeft}) : QString();
}

} // namespace FanPanelRules
