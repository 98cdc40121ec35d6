/*
 * Asks the desktop portal on the session bus whether animations are enabled and keeps the opposite
 * as a flag. The constructor subscribes to changes and then sends one asynchronous read; both
 * paths end in apply(), which signals only when the flag really changes. Without a session bus, or
 * until an answer comes, the flag stays false.
 */
#include "platform/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusMessage>

BRINMOOR_DEFAULT_SERVICE(MotionPreference, PortalMotionPreference)

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Read() wraps the value in one more variant than ReadOne(); unwrap all of them.
QVariant unwrap(QVariant v)
{
    // Stops at the first value that is not a D-Bus variant, and after four layers at the latest.
    for (int i = 0; i < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}
} // namespace

PortalMotionPreference::PortalMotionPreference()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read means a change made while the read is under way is not missed.
    // The slot is matched by its text at run time, so renaming it or changing its parameters must
    // be repeated here.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << interfaceNamespace << animationsKey;
    // The watcher is a child of this object, so it cannot outlive it. An error or a timeout leaves
    // the flag unchanged.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError())
            apply(unwrap(reply.value()));
        w->deleteLater();
    });
}

void PortalMotionPreference::settingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    if (ns == interfaceNamespace && key == animationsKey)
        apply(unwrap(value.variant()));
}

void PortalMotionPreference::apply(const QVariant &enableAnimations)
{
    // Any other type is ignored, because an invalid value converts to false and would wrongly ask
    // for less motion.
    if (enableAnimations.typeId() != QMetaType::Bool)
        return;
    const bool reduce = !enableAnimations.toBool();
    if (reduce == m_reduce)
        return;
    m_reduce = reduce;
    Q_EMIT reduceMotionChanged();
}
