/*
 * Turns glass and tint values into layer opacities, and combines the material's opacity with a
 * floor for the window-colour fill.
 */
#include "menubar/PanelGlass.h"

#include "platform/DesktopCompositor.h"

#include <algorithm>
#include <cmath>

namespace {

double clearness(double glass)
{
    // A glass of 1.2 gives -0.2, hence 0, as does NaN.
    const double h = 1.0 - glass;
    return std::isfinite(h) && h > 0 ? h : 0.0;
}

} // namespace

PanelGlass *PanelGlass::create(QQmlEngine *, QJSEngine *)
{
    return new PanelGlass;
}

double PanelGlass::materialOpacity(double glass, bool dark)
{
    return (dark ? 0.58 : 0.62) * clearness(glass);
}

double PanelGlass::tintOpacity(double glass, bool dark)
{
    return (dark ? 0.4 : 0.3) * clearness(glass);
}

double PanelGlass::shadeOpacity(double popupTint, bool dark)
{
    if (!std::isfinite(popupTint) || popupTint <= 0)
        return 0;
    return std::min(1.0, popupTint * (dark ? 1.0 : 0.35));
}

double PanelGlass::backdropOpacity(double glass, bool dark, bool translucent)
{
    if (!translucent)
        return 1.0;
    // For glass from 0 to 1 the material reaches at most 0.62, so the minimum of 0.88 decides.
    return std::max(backdropMinimum(), materialOpacity(glass, dark));
}

bool PanelGlass::translucent()
{
    return DesktopCompositor::shared().translucentWindows();
}
