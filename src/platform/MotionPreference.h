#pragma once

#include "platform/Service.h"

#include <QDBusVariant>
#include <QObject>

// Whether the user asked the desktop for less motion. The desktop portal's
// "enable-animations" setting answers where a portal runs; without one, motion is on.
class MotionPreference : public QObject
{
    Q_OBJECT
public:
    // What is known now; false until the desktop has answered.
    virtual bool reduceMotion() const = 0;

    static MotionPreference &shared() { return Service<MotionPreference>::get(); }

Q_SIGNALS:
    void reduceMotionChanged();
};
BRINMOOR_DECLARE_SERVICE(MotionPreference)

// Reads org.freedesktop.portal.Settings asynchronously and follows its changes.
class PortalMotionPreference : public MotionPreference
{
    Q_OBJECT
public:
    PortalMotionPreference();
    bool reduceMotion() const override { return m_reduce; }

private Q_SLOTS:
    void settingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &enableAnimations);
    bool m_reduce = false;
};
