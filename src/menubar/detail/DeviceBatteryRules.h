#pragma once

#include <QString>

// How an accessory's battery level is shown, from its reported percent. Colours are
// named ("green", "orange", "red", "secondary") for the view to paint.
namespace DeviceBatteryRules {

// Above 20 green, above 10 orange, else red.
QString levelColor(int percent);
// The level text: "secondary" above 20, else "orange".
QString levelTextColor(int percent);
// A warning mark at 20 and below.
bool showsWarning(int percent);
// The bar's fill, unclamped: the bar itself keeps it within 0 to 1.
double barFraction(int percent);
// "85%"; a figure outside 0 to 100 as reported.
QString levelText(int percent);

} // namespace DeviceBatteryRules
