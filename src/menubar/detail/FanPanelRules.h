#pragma once

#include "monitor/FanController.h"

#include <QString>
#include <optional>

// The fan panel's figures as plain functions of the fan controller's values. Colours
// are named ("orange", "teal", "primary", "secondary") for the view to paint.
namespace FanPanelRules {

// "1200 rpm", with " · 46%" when the drive is known and above 1 %; "Auto" for a fan
// that stands (0, below 0 or not a number).
QString speedText(const FanStatus &fan);
// The speed against the fan's maximum, at most 1; 0 without a maximum.
double barFraction(const FanStatus &fan);
// "orange" above 80 % of the maximum, else "teal".
QString barTint(const FanStatus &fan);
// "primary" for a turning fan, else "secondary".
QString speedColor(const FanStatus &fan);
// "Fan 1" for the fan at index 0.
QString fanLabel(const FanStatus &fan);
// "23.5 W", and while boosting with a known change "23.5 W · +4.0 W vs idle"; the
// figures always have a decimal point, whatever the language.
QString powerText(double watts, bool boosting, std::optional<double> delta);
// "Boosted · 3 min left" while boosting; empty otherwise.
QString boostText(bool boosting, int minutesLeft);

} // namespace FanPanelRules
