#pragma once

#include "monitor/FanController.h"

#include <QString>
#include <optional>

// The fan panel's figures as plain functions of the fan controller's values, for both
// of its places (the sensors detail panel and the vitals sheet). Colours are named
// ("orange", "teal", "primary", "secondary").
namespace FanPanelRules {

// "Auto" while the fan stands (0, negative or not a number); else the rounded speed and
// " rpm", with " · 46%" when the drive is above 1 %.
QString speedText(double actualRPM, const std::optional<double> &duty);
// actual / maximum, at most 1; 0 without a maximum or a reading.
double speedFraction(double actualRPM, double maxRPM);
// Orange above 80 % of the maximum, else teal.
QString speedTint(double actualRPM, double maxRPM);
// The primary colour while the fan turns, else the secondary one.
QString speedTextColor(double actualRPM);
// "Fan 1" for index 0.
QString fanLabel(int index);
// "23.5 W", or while boosting with a known change "23.5 W · +4.0 W vs idle"; a point
// in every language.
QString powerText(double watts, bool boosting, const std::optional<double> &delta);
// "Boosted · 2 min left" while boosting; empty otherwise.
QString boostText(bool boosting, int minutesLeft);

} // namespace FanPanelRules
