#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

class AppSettings;
class ColorSchemeSource;

// The program's look in one place: the brand palette, light or dark, the card's tint
// and material by the "glass" setting, the text colours, the fonts, and the numeric
// rules of the shared components (icon tile looks, heat-bar fill, scan-button phases,
// progress-bar runner). Every styled component binds to these properties, so a change
// of "app.glass" or of the theme restyles all of them at once.
//
// The window has no behind-window blur here: a card's "material" is a translucent fill
// whose opacity never drops below `materialMinimumOpacity`, so text on a card stays
// readable whatever lies behind the window.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Brand palette.
    Q_PROPERTY(QColor brandAccent READ brandAccent CONSTANT)
    Q_PROPERTY(QColor brandPurple READ brandPurple CONSTANT)

    // Appearance: the "app.theme" choice resolved against the desktop.
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    Q_PROPERTY(QString themeChoice READ themeChoice NOTIFY appearanceChanged)

    // Card.
    Q_PROPERTY(double glass READ glass NOTIFY appearanceChanged)
    Q_PROPERTY(double cardTintAmount READ cardTintAmount NOTIFY appearanceChanged)
    Q_PROPERTY(QColor cardTint READ cardTint NOTIFY appearanceChanged)
    Q_PROPERTY(QColor cardMaterial READ cardMaterial NOTIFY appearanceChanged)
    Q_PROPERTY(double materialMinimumOpacity READ materialMinimumOpacity CONSTANT)
    Q_PROPERTY(double cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(double cardBorderWidth READ cardBorderWidth CONSTANT)
    Q_PROPERTY(QColor cardBorderTop READ cardBorderTop CONSTANT)
    Q_PROPERTY(QColor cardBorderBottom READ cardBorderBottom CONSTANT)
    Q_PROPERTY(QVariantMap cardShadowNear READ cardShadowNear CONSTANT)
    Q_PROPERTY(QVariantMap cardShadowFar READ cardShadowFar CONSTANT)

    // Surfaces and text.
    Q_PROPERTY(QColor windowColor READ windowColor NOTIFY appearanceChanged)
    // Menus, tooltips and other small pop-ups over the window.
    Q_PROPERTY(QColor popupColor READ popupColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor separatorColor READ separatorColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlFill READ controlFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY appearanceChanged)
    // The liquid primary button's fill F.
    Q_PROPERTY(QColor liquidFill READ liquidFill NOTIFY appearanceChanged)

    // System colours the screens name (orange, green, red, …), per appearance.
    Q_PROPERTY(QColor systemRed READ systemRed NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemOrange READ systemOrange NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemYellow READ systemYellow NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemGreen READ systemGreen NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemMint READ systemMint NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemTeal READ systemTeal NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemCyan READ systemCyan NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemBlue READ systemBlue NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemIndigo READ systemIndigo NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemPurple READ systemPurple NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemPink READ systemPink NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemGray READ systemGray NOTIFY appearanceChanged)

    // Fonts. Digits shown side by side in columns use `digitsFontFamily`, whose figures
    // are tabular; paths and code use `monoFontFamily`.
    Q_PROPERTY(QString uiFontFamily READ uiFontFamily CONSTANT)
    Q_PROPERTY(QString digitsFontFamily READ digitsFontFamily CONSTANT)
    Q_PROPERTY(QString monoFontFamily READ monoFontFamily CONSTANT)
    Q_PROPERTY(QString roundedFontFamily READ roundedFontFamily CONSTANT)

    // Text styles, in points.
    Q_PROPERTY(int fontLargeTitle READ fontLargeTitle CONSTANT)
    Q_PROPERTY(int fontTitle READ fontTitle CONSTANT)
    Q_PROPERTY(int fontTitle2 READ fontTitle2 CONSTANT)
    Q_PROPERTY(int fontTitle3 READ fontTitle3 CONSTANT)
    Q_PROPERTY(int fontHeadline READ fontHeadline CONSTANT)
    Q_PROPERTY(int fontBody READ fontBody CONSTANT)
    Q_PROPERTY(int fontCallout READ fontCallout CONSTANT)
    Q_PROPERTY(int fontSubheadline READ fontSubheadline CONSTANT)
    Q_PROPERTY(int fontFootnote READ fontFootnote CONSTANT)
    Q_PROPERTY(int fontCaption READ fontCaption CONSTANT)
    Q_PROPERTY(int fontCaption2 READ fontCaption2 CONSTANT)

    // The application logo image, empty when the program ships none.
    Q_PROPERTY(QString logoSource READ logoSource CONSTANT)

public:
    static Theme &shared();
    static Theme *create(QQmlEngine *, QJSEngine *);

    // --- the numeric rules, pure functions so tests can check them row by row ---

    // a = 1 − glass, never below 0; a value that is not a finite number gives 0.
    Q_INVOKABLE static double tintAmount(double glass);
    // Black at a × 0.12 in the dark appearance, white at a × 0.28 otherwise.
    Q_INVOKABLE static QColor cardTintFor(double glass, bool dark);
    // The heat bar's filled share: clamped to 0…1, a value that is not a number gives 0.
    Q_INVOKABLE static double clampFraction(double fraction);
    // W = max(3, B × f).
    Q_INVOKABLE static double heatFillWidth(double barWidth, double fraction);
    // "selected", "hovered" or "rest".
    Q_INVOKABLE static QString iconTileState(bool selected, bool hovering);
    // The colours and numbers of a tile in its state: baseTop, baseBottom, sheenTop,
    // rimTop, rimBottom, rimWidth, shadowColor, shadowRadius, shadowY, symbolColor,
    // cornerRadius, symbolSize.
    Q_INVOKABLE static QVariantMap iconTileLook(const QColor &color, bool selected, bool hovering, double size);
    // The scan action button's symbol by phase ("" for "working" and unknown phases).
    Q_INVOKABLE static QString scanActionSymbol(const QString &phase);
    Q_INVOKABLE static bool scanActionShowsButton(const QString &phase);
    Q_INVOKABLE static bool scanActionShowsCaption(const QString &phase);
    // The endless bar: phase p = (t mod 1.4) / 1.4 for t seconds since 2001-01-01 UTC,
    // the runner's width 0.38 × W and its x = p × (w + W) − w.
    Q_INVOKABLE static double progressPhase(double secondsSinceReference);
    Q_INVOKABLE static double progressRunnerWidth(double barWidth);
    Q_INVOKABLE static double progressRunnerX(double phase, double barWidth);
    // Seconds since the reference date for "now" (the bar's clock).
    Q_INVOKABLE static double referenceSeconds();
    // `color` with its alpha multiplied by `opacity`.
    Q_INVOKABLE static QColor withOpacity(const QColor &color, double opacity);
    // A colour that rules name in the current appearance: "accent", "purple", "indigo",
    // "orange", "yellow", "green", "red", "pink", "teal", "secondary", "tertiary"; any
    // other name gives the primary text colour at 0.35 (a faint mark). A binding that
    // uses it reads `dark` too, so it follows the appearance.
    Q_INVOKABLE QColor named(const QString &name) const;

    static QColor brandAccent();
    static QColor brandPurple();

    bool dark() const;
    QString themeChoice() const;
    double glass() const;
    double cardTintAmount() const { return tintAmount(glass()); }
    QColor cardTint() const { return cardTintFor(glass(), dark()); }
    QColor cardMaterial() const;
    static double materialMinimumOpacity() { return 0.84; }
    static double cardRadius() { return 18; }
    static double cardBorderWidth() { return 0.8; }
    static QColor cardBorderTop() { return QColor::fromRgbF(1, 1, 1, 0.55f); }
    static QColor cardBorderBottom() { return QColor::fromRgbF(1, 1, 1, 0.08f); }
    static QVariantMap cardShadowNear();
    static QVariantMap cardShadowFar();

    QColor windowColor() const;
    QColor popupColor() const;
    QColor labelColor() const;
    QColor textPrimary() const;
    QColor textSecondary() const;
    QColor textTertiary() const;
    QColor separatorColor() const;
    QColor controlFill() const;
    QColor controlBorder() const;
    QColor liquidFill() const { return liquidFillFor(dark()); }
    static QColor liquidFillFor(bool dark);

    QColor systemRed() const;
    QColor systemOrange() const;
    QColor systemYellow() const;
    QColor systemGreen() const;
    QColor systemMint() const;
    QColor systemTeal() const;
    QColor systemCyan() const;
    QColor systemBlue() const;
    QColor systemIndigo() const;
    QColor systemPurple() const;
    QColor systemPink() const;
    QColor systemGray() const;

    static QString uiFontFamily();
    static QString digitsFontFamily();
    static QString monoFontFamily();
    static QString roundedFontFamily();
    static QString logoSource();

    static int fontLargeTitle() { return 26; }
    static int fontTitle() { return 22; }
    static int fontTitle2() { return 17; }
    static int fontTitle3() { return 15; }
    static int fontHeadline() { return 13; }
    static int fontBody() { return 13; }
    static int fontCallout() { return 12; }
    static int fontSubheadline() { return 11; }
    static int fontFootnote() { return 10; }
    static int fontCaption() { return 10; }
    static int fontCaption2() { return 10; }

Q_SIGNALS:
    void appearanceChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Theme();
    AppSettings *settings() const;
    ColorSchemeSource *colorScheme() const;
    void scheduleRefresh();
    bool desktopPrefersDark() const;
    QColor pick(QColor lightColor, QColor darkColor) const { return dark() ? darkColor : lightColor; }

    mutable QPointer<AppSettings> m_settings;
    mutable QPointer<ColorSchemeSource> m_colorScheme;
    bool m_refreshPending = false;
};
