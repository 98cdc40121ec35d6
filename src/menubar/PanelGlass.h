#pragma once

#include <QObject>
#include <QQmlEngine>

// The numbers of the panels' translucent background. h = 1 − glass (never below 0):
//   material opacity  0.58·h dark, 0.62·h light
//   tint opacity      0.40·h dark (black), 0.30·h light (white)
//   shade opacity     popupTint dark, 0.35·popupTint light
// This desktop blurs nothing behind a window, so the material is a fill of the
// window colour that never drops below `backdropMinimum`, or is fully opaque when
// windows cannot be translucent at all; the other layers lie over it as they are.
class PanelGlass : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool translucent READ translucent CONSTANT)
    Q_PROPERTY(double backdropMinimum READ backdropMinimum CONSTANT)

public:
    static PanelGlass *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static double materialOpacity(double glass, bool dark);
    Q_INVOKABLE static double tintOpacity(double glass, bool dark);
    Q_INVOKABLE static double shadeOpacity(double popupTint, bool dark);
    // The opacity of the window-colour fill under everything.
    Q_INVOKABLE static double backdropOpacity(double glass, bool dark, bool translucent);

    static double backdropMinimum() { return 0.88; }
    // Asked once: the desktop blends translucent windows.
    static bool translucent();

private:
    explicit PanelGlass(QObject *parent = nullptr) : QObject(parent) {}
};
