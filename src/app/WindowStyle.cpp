/*
 * Turns the glass and tint levels into layer opacities for QML; each level first goes through
 * fraction, which keeps the results within 0 to 1.
 */
#include "app/WindowStyle.h"

#include <algorithm>
#include <cmath>

WindowStyle *WindowStyle::create(QQmlEngine *, QJSEngine *)
{
    static WindowStyle *instance = new WindowStyle();
    // Under QML ownership an engine could delete the instance while the static pointer still hands
    // it out.
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

double WindowStyle::fraction(double value, double fallback)
{
    // NaN needs its own test: its comparisons are all false, so clamp would return it unchanged.
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, 0.0, 1.0);
}

double WindowStyle::blurOpacity(double g) { return std::max(0.0, (1.0 - fraction(g, 0.85)) * 0.85); }
double WindowStyle::paneMaterialOpacity(double g) { return std::max(0.0, (1.0 - fraction(g, 0.85)) * 0.4); }
double WindowStyle::paneVeilOpacity(double g, bool dark) { return (1.0 - fraction(g, 0.85)) * (dark ? 0.13 : 0.08); }
double WindowStyle::paneBlackOpacity(double w, bool dark) { return fraction(w, 0.12) * (dark ? 1.0 : 0.45); }
double WindowStyle::sidebarBlackOpacity(double w) { return fraction(w, 0.12) * 0.5; }
