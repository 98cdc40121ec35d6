#pragma once

#include <QObject>
#include <QQmlEngine>

// The numbers behind the main window's layered background, driven by the glass
// level g ("app.glass") and the window tint w ("app.windowTint"), both fractions.
// Values outside 0…1 (or not a number) are taken as their nearest end (NaN as the default).
class WindowStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static WindowStyle *create(QQmlEngine *, QJSEngine *);

    // Behind-window blur: (1 − g) × 0.85.
    Q_INVOKABLE static double blurOpacity(double g);
    // Module pane: material (1 − g) × 0.4; white veil (1 − g) × 0.13 dark, × 0.08 light;
    // black layer w dark, w × 0.45 light.
    Q_INVOKABLE static double paneMaterialOpacity(double g);
    Q_INVOKABLE static double paneVeilOpacity(double g, bool dark);
    Q_INVOKABLE static double paneBlackOpacity(double w, bool dark);
    // Sidebar: black layer w × 0.5 in both appearances.
    Q_INVOKABLE static double sidebarBlackOpacity(double w);

    static double fraction(double value, double fallback);

private:
    WindowStyle() = default;
};
