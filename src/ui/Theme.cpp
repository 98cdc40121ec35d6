/*
 * Supplies the colours, sizes, fonts and symbol names of the interface, and signals when the look
 * changes. The numeric rules and the fixed looks are static and depend on their arguments or on
 * constants, while the palette getters ask dark() or pick() on each call. dark() takes the user's
 * choice from the settings first and turns to the desktop's preference, then its palette, when
 * that choice is the system's. Changes in the settings, the desktop preference or the application
 * palette all end in appearanceChanged(), some of them through scheduleRefresh().
 */
#include "ui/Theme.h"

#include "platform/ColorSchemeSource.h"
#include "settings/AppSettings.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QTimer>
#include <cmath>

namespace {
QColor rgb(int r, int g, int b) { return QColor(r, g, b); }
// The alpha must lie within 0 to 1; beyond that fromRgbF() returns an invalid colour.
QColor white(double a) { return QColor::fromRgbF(1, 1, 1, float(a)); }
QColor black(double a) { return QColor::fromRgbF(0, 0, 0, float(a)); }
} // namespace

Theme::Theme()
{
    // The application object has to exist by now for the filter to be installed; eventFilter() is
    // what notices palette changes.
    if (qApp)
        qApp->installEventFilter(this);
}

Theme &Theme::shared()
{
    // Never deleted, so the theme stays usable while other statics are torn down at exit.
    static Theme *instance = new Theme();
    return *instance;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = &shared();
    // Without this the QML engine could take ownership and delete the instance that C++ callers
    // share.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

// The stores behind the theme can be replaced (tests reset the settings, swap the
// desktop adapter); the theme follows whichever is current.
AppSettings *Theme::settings() const
{
    // The signals are connected only when no store is held, so repeated calls don't stack up
    // connections. The const_cast is there because a const getter has to pass the theme as a
    // receiver.
    if (!m_settings) {
        m_settings = &AppSettings::shared();
        auto *self = const_cast<Theme *>(this);
        connect(m_settings, &AppSettings::glassChanged, self, &Theme::appearanceChanged);
        connect(m_settings, &AppSettings::themeChanged, self, &Theme::appearanceChanged);
        // The refresh waits for the event loop, so listeners don't ask for the settings again
        // while the old object is still being destroyed.
        connect(m_settings, &QObject::destroyed, self, &Theme::scheduleRefresh);
    }
    return m_settings;
}

ColorSchemeSource *Theme::colorScheme() const
{
    if (!m_colorScheme) {
        m_colorScheme = &ColorSchemeSource::shared();
        auto *self = const_cast<Theme *>(this);
        // With a fixed light or dark choice the desktop's preference has no effect on the look, so
        // the signal is held back.
        connect(m_colorScheme, &ColorSchemeSource::preferenceChanged, self, [self] {
            if (self->themeChoice() == QLatin1String("System"))
                Q_EMIT self->appearanceChanged();
        });
        connect(m_colorScheme, &QObject::destroyed, self, &Theme::scheduleRefresh);
    }
    return m_colorScheme;
}

// Merges a burst of calls into one appearanceChanged() on the next pass of the event loop. The
// flag is cleared before the signal goes out, so a listener that causes another change can
// schedule a new refresh.
void Theme::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        Q_EMIT appearanceChanged();
    });
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every event sent to the application object, so the cheap tests come before
    // the settings lookup. The event is only observed and still reaches its target.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && themeChoice() == QLatin1String("System"))
        scheduleRefresh();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- numeric rules

double Theme::tintAmount(double glass)
{
    // More glass means less tint: 0.25 gives 0.75, and 1 or above gives 0.
    const double a = 1.0 - glass;
    // Not a number (or no finite number): no tint.
    if (!std::isfinite(a) || a < 0)
        return 0;
    return a;
}

// Scales the strongest tint by tintAmount(): at a glass of 0.5 a dark card gets black at 0.06 and
// a light one white at 0.14.
QColor Theme::cardTintFor(double glass, bool dark)
{
    const double a = tintAmount(glass);
    return dark ? black(a * 0.12) : white(a * 0.28);
}

double Theme::clampFraction(double fraction)
{
    // NaN fails every comparison, so without its own test it would fall through to the last line
    // and be returned.
    if (std::isnan(fraction) || fraction <= 0)
        return 0;
    return fraction >= 1 ? 1 : fraction;
}

double Theme::heatFillWidth(double barWidth, double fraction)
{
    const double b = (std::isnan(barWidth) || barWidth < 0) ? 0 : barWidth;
    // The fill is at least 3 wide even at zero: a bar of 200 at 0.01 works out at 2 and is drawn
    // as 3. The minimum also holds when the bar itself is narrower than that.
    return std::max(3.0, b * clampFraction(fraction));
}

QString Theme::iconTileState(bool selected, bool hovering)
{
    if (selected)
        return QStringLiteral("selected");
    return hovering ? QStringLiteral("hovered") : QStringLiteral("rest");
}

// Gathers all the drawing values of a tile in one map. Selection wins over hovering here just as
// in iconTileState(), and the two must agree, or `state` would name a different row from the one
// used. Only the corner and symbol sizes depend on `size`: 40 gives 12 and 18.8.
QVariantMap Theme::iconTileLook(const QColor &color, bool selected, bool hovering, double size)
{
    const QString state = iconTileState(selected, hovering);
    struct Row {
        double baseTop, baseBottom, sheenTop, rimTop, shadowOpacity, shadowRadius;
        bool whiteSymbol;
    };
    static const Row selectedRow{0.7, 0.48, 0.22, 0.6, 0.45, 7, true};
    static const Row hoveredRow{0.38, 0.2, 0.22, 0.6, 0.3, 5, false};
    static const Row restRow{0.08, 0.02, 0.05, 0.1, 0.08, 5, false};
    const Row &r = selected ? selectedRow : (hovering ? hoveredRow : restRow);
    const double s = (std::isnan(size) || size < 0) ? 0 : size;
    return {
        {QStringLiteral("state"), state},
        {QStringLiteral("baseTop"), withOpacity(color, r.baseTop)},
        {QStringLiteral("baseBottom"), withOpacity(color, r.baseBottom)},
        {QStringLiteral("sheenTop"), white(r.sheenTop)},
        {QStringLiteral("rimTop"), white(r.rimTop)},
        {QStringLiteral("rimBottom"), white(0.02)},
        {QStringLiteral("rimWidth"), 0.8},
        {QStringLiteral("shadowColor"), withOpacity(color, r.shadowOpacity)},
        {QStringLiteral("shadowRadius"), r.shadowRadius},
        {QStringLiteral("shadowY"), 2.0},
        {QStringLiteral("symbolColor"), r.whiteSymbol ? QColor(Qt::white) : color},
        {QStringLiteral("cornerRadius"), 0.3 * s},
        {QStringLiteral("symbolSize"), 0.47 * s},
    };
}

QString Theme::scanActionSymbol(const QString &phase)
{
    if (phase == QLatin1String("idle"))
        return QStringLiteral("scope");
    if (phase == QLatin1String("ready"))
        return QStringLiteral("broom.fill");
    if (phase == QLatin1String("done"))
        return QStringLiteral("arrow.clockwise");
    // An unknown phase has no symbol, which scanActionShowsButton() takes to mean no button.
    return {};
}

bool Theme::scanActionShowsButton(const QString &phase) { return !scanActionSymbol(phase).isEmpty(); }

bool Theme::scanActionShowsCaption(const QString &phase)
{
    // The idle phase is left out: it has a button but no caption.
    return phase == QLatin1String("ready") || phase == QLatin1String("done");
}

// Position within a repeating 1.4 second cycle, from 0 up to but not including 1. At 3.5 seconds
// the remainder is 0.7 and the phase 0.5.
double Theme::progressPhase(double secondsSinceReference)
{
    if (!std::isfinite(secondsSinceReference))
        return 0;
    double p = std::fmod(secondsSinceReference, 1.4) / 1.4;
    // fmod keeps the sign of its input, so times before the reference are shifted up: -0.35
    // seconds gives -0.25 and then 0.75.
    if (p < 0)
        p += 1;
    // fmod can land a hair below a whole period; the phase stays below 1.
    return p >= 1 ? 0 : p;
}

double Theme::progressRunnerWidth(double barWidth)
{
    return (std::isnan(barWidth) || barWidth < 0) ? 0 : 0.38 * barWidth;
}

double Theme::progressRunnerX(double phase, double barWidth)
{
    const double w = progressRunnerWidth(barWidth);
    const double W = (std::isnan(barWidth) || barWidth < 0) ? 0 : barWidth;
    // The runner starts fully off the left end and finishes just past the right one, so the wrap
    // from 1 to 0 is out of sight. For a bar of 100 the runner is 38 wide: phase 0 gives -38, 0.5
    // gives 31 and values near 1 approach 100.
    return phase * (w + W) - w;
}

double Theme::referenceSeconds()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Taken from the wall clock in milliseconds, so the value jumps if the system time is changed.
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

QColor Theme::withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    // Multiplies instead of replacing the alpha: a colour at 0.5 with an opacity of 0.4 ends at
    // 0.2. The clamp keeps the result valid for opacities above 1 or below 0.
    c.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

// ---------------------------------------------------------------- palette

QColor Theme::brandAccent()
{
    static const QColor c = QColor::fromRgbF(0, 0.7f, 1.0f, 1);
    return c;
}

QColor Theme::brandPurple()
{
    static const QColor c = QColor::fromRgbF(0.55f, 0.36f, 0.96f, 1);
    return c;
}

QString Theme::themeChoice() const { return settings()->themeRaw(); }

bool Theme::dark() const
{
    colorScheme(); // follow the desktop from the first question on
    // An explicit choice returns at once; only the system choice goes on to the desktop.
    switch (settings()->theme()) {
    case AppTheme::dark: return true;
    case AppTheme::light: return false;
    case AppTheme::system: break;
    }
    return desktopPrefersDark();
}

bool Theme::desktopPrefersDark() const
{
    switch (colorScheme()->preference()) {
    case ColorSchemeSource::Preference::dark: return true;
    case ColorSchemeSource::Preference::light: return false;
    default: break;
    }
    // No portal answer: judge by the lightness of the desktop's window colour.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

double Theme::glass() const { return settings()->glass(); }

QColor Theme::cardMaterial() const
{
    // Only the alpha comes from materialMinimumOpacity(); the red, green and blue parts are fixed
    // for each look.
    const double a = materialMinimumOpacity();
    return pick(QColor::fromRgbF(0.97f, 0.97f, 0.98f, float(a)), QColor::fromRgbF(0.125f, 0.13f, 0.15f, float(a)));
}

QVariantMap Theme::cardShadowNear()
{
    return {{QStringLiteral("color"), black(0.2)}, {QStringLiteral("radius"), 4.0},
            {QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 2.0}};
}

QVariantMap Theme::cardShadowFar()
{
    return {{QStringLiteral("color"), black(0.16)}, {QStringLiteral("radius"), 12.0},
            {QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 8.0}};
}

// These getters keep no cached colour, so reading one again after appearanceChanged() gives the
// current look. The text, separator and control colours are translucent and take on some of what
// lies behind them.
QColor Theme::windowColor() const { return pick(rgb(236, 238, 242), rgb(23, 24, 28)); }
QColor Theme::popupColor() const { return pick(rgb(250, 250, 252), rgb(40, 41, 47)); }
QColor Theme::labelColor() const { return pick(Qt::black, Qt::white); }
QColor Theme::textPrimary() const { return pick(black(0.87), white(0.92)); }
QColor Theme::textSecondary() const { return pick(black(0.56), white(0.6)); }
QColor Theme::textTertiary() const { return pick(black(0.32), white(0.34)); }
QColor Theme::separatorColor() const { return pick(black(0.1), white(0.12)); }
QColor Theme::controlFill() const { return pick(white(0.85), white(0.1)); }
QColor Theme::controlBorder() const { return pick(black(0.14), white(0.16)); }
// Takes the look as an argument instead of asking dark(), so it can be used without a Theme
// object.
QColor Theme::liquidFillFor(bool dark) { return dark ? white(0.055) : white(0.35); }

QColor Theme::systemRed() const { return pick(rgb(255, 59, 48), rgb(255, 69, 58)); }
QColor Theme::systemOrange() const { return pick(rgb(255, 149, 0), rgb(255, 159, 10)); }
QColor Theme::systemYellow() const { return pick(rgb(255, 204, 0), rgb(255, 214, 10)); }
QColor Theme::systemGreen() const { return pick(rgb(52, 199, 89), rgb(48, 209, 88)); }
QColor Theme::systemMint() const { return pick(rgb(0, 199, 190), rgb(99, 230, 226)); }
QColor Theme::systemTeal() const { return pick(rgb(48, 176, 199), rgb(64, 200, 224)); }
QColor Theme::systemCyan() const { return pick(rgb(50, 173, 230), rgb(100, 210, 255)); }
QColor Theme::systemBlue() const { return pick(rgb(0, 122, 255), rgb(10, 132, 255)); }
QColor Theme::systemIndigo() const { return pick(rgb(88, 86, 214), rgb(94, 92, 230)); }
QColor Theme::systemPurple() const { return pick(rgb(175, 82, 222), rgb(191, 90, 242)); }
QColor Theme::systemPink() const { return pick(rgb(255, 45, 85), rgb(255, 55, 95)); }
QColor Theme::systemGray() const { return pick(rgb(142, 142, 147), rgb(152, 152, 157)); }

QColor Theme::named(const QString &name) const
{
    // The table lives as long as the program, so it stores getters rather than colours; stored
    // colours would stay in the look of the first call.
    static const QHash<QString, QColor (Theme::*)() const> colors{
        {QStringLiteral("indigo"), &Theme::systemIndigo}, {QStringLiteral("orange"), &Theme::systemOrange},
        {QStringLiteral("yellow"), &Theme::systemYellow}, {QStringLiteral("green"), &Theme::systemGreen},
        {QStringLiteral("red"), &Theme::systemRed},       {QStringLiteral("pink"), &Theme::systemPink},
        {QStringLiteral("teal"), &Theme::systemTeal},     {QStringLiteral("purple"), &Theme::systemPurple},
        {QStringLiteral("secondary"), &Theme::textSecondary}, {QStringLiteral("tertiary"), &Theme::textTertiary},
    };
    // brandAccent() is static and doesn't fit the table's member pointer type, so it is matched
    // separately.
    if (name == QLatin1String("accent"))
        return brandAccent();
    if (const auto it = colors.constFind(name); it != colors.constEnd())
        return (this->*it.value())();
    // Names outside the table get a faint text colour: an alpha of 0.87 drops to about 0.30.
    return withOpacity(textPrimary(), 0.35);
}

QString Theme::uiFontFamily()
{
    // Worked out on the first call and kept, so a later change of the system font isn't followed.
    // The font database needs the application object to exist by then. The check matters because
    // the general font may carry a family name that isn't installed.
    static const QString family = [] {
        const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        return QFontDatabase::hasFamily(general) ? general : QStringLiteral("DejaVu Sans");
    }();
    return family;
}

QString Theme::digitsFontFamily() { return QStringLiteral("DejaVu Sans"); }
QString Theme::monoFontFamily() { return QStringLiteral("DejaVu Sans Mono"); }
QString Theme::roundedFontFamily() { return uiFontFamily(); }

QString Theme::logoSource()
{
    // QFile reads resources under ":/" while QML wants a "qrc:/" URL, so the same image is written
    // in two ways and both must change together. The result is empty when the image isn't built
    // in.
    static const QString source = QFile::exists(QStringLiteral(":/brinmoor/ui/assets/Logo.png"))
                                      ? QStringLiteral("qrc:/brinmoor/ui/assets/Logo.png")
                                      : QString();
    return source;
}
