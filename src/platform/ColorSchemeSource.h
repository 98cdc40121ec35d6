#pragma once

#include "platform/Service.h"

#include <QObject>

class QDBusConnection;
class QDBusMessage;

// The desktop's light/dark preference. The production backend asks the desktop
// portal ("org.freedesktop.appearance" / "color-scheme") over the session bus,
// without blocking, and follows its change signal.
class ColorSchemeSource : public QObject
{
    Q_OBJECT
public:
    enum class Preference { unknown, noPreference, dark, light };

    virtual Preference preference() const = 0;

    static ColorSchemeSource &shared() { return Service<ColorSchemeSource>::get(); }

Q_SIGNALS:
    void preferenceChanged();
};
BRINMOOR_DECLARE_SERVICE(ColorSchemeSource)

class PortalColorSchemeSource : public ColorSchemeSource
{
    Q_OBJECT
public:
    // On the session bus, from the desktop portal.
    PortalColorSchemeSource();
    // Tests: a portal of their own under `service`, reached through `bus`.
    PortalColorSchemeSource(const QString &service, const QDBusConnection &bus);
    Preference preference() const override { return m_preference; }

    // The portal's number: 0 no preference, 1 prefers dark, 2 prefers light.
    static Preference fromPortalValue(uint value);

private Q_SLOTS:
    // SettingChanged(namespace, key, value).
    void onSettingChanged(const QDBusMessage &message);

private:
    void apply(Preference preference);
    Preference m_preference = Preference::unknown;
};

// A preference set by hand (tests, or a desktop without a portal).
class FixedColorSchemeSource : public ColorSchemeSource
{
    Q_OBJECT
public:
    explicit FixedColorSchemeSource(Preference p = Preference::unknown) : m_preference(p) {}
    Preference preference() const override { return m_preference; }
    void setPreference(Preference p)
    {
        if (p == m_preference)
            return;
        m_preference = p;
        Q_EMIT preferenceChanged();
    }

private:
    Preference m_preference;
};
