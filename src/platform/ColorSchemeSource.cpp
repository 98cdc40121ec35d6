/*
 * Follows the desktop's light or dark preference through the settings portal on D-Bus. The
 * constructor subscribes to changes and then asks for the present value. Both answers go through
 * unwrapNumber() and fromPortalValue() to apply(), which stores the preference and emits a signal
 * when it differs from the last one.
 */
#include "platform/ColorSchemeSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

BRINMOOR_DEFAULT_SERVICE(ColorSchemeSource, PortalColorSchemeSource)

namespace {
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value once (ReadOne) or twice (Read); unwrap whatever is there.
std::optional<uint> unwrapNumber(QVariant v)
{
    // A bare number passes straight through. The limit bounds the work on a deeper nesting, which
    // then fails the conversion below and gives nothing.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint n = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}
} // namespace

PortalColorSchemeSource::PortalColorSchemeSource()
    : PortalColorSchemeSource(QStringLiteral("org.freedesktop.portal.Desktop"), QDBusConnection::sessionBus())
{
}

PortalColorSchemeSource::PortalColorSchemeSource(const QString &portalService, const QDBusConnection &connection)
{
    // connect() is not const, hence the copy; copies of a QDBusConnection refer to the same
    // connection.
    QDBusConnection bus = connection;
    if (!bus.isConnected())
        return;
    // Subscribing before the read is sent means that a change between the two is not missed.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));

    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    // Asynchronous, with a short time limit: a missing portal never holds up the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 1500), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        // An error, such as an absent portal or an expired time limit, leaves the preference as it
        // was.
        if (reply.isError())
            return;
        if (const auto n = unwrapNumber(QVariant::fromValue(reply.value())))
            apply(fromPortalValue(*n));
    });
}

ColorSchemeSource::Preference PortalColorSchemeSource::fromPortalValue(uint value)
{
    // Zero and any number not listed here count as no preference.
    switch (value) {
    case 1: return Preference::dark;
    case 2: return Preference::light;
    default: return Preference::noPreference;
    }
}

void PortalColorSchemeSource::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // The signal is shared by all portal settings, so others are filtered out by namespace and
    // key. The size is tested first because at() must not be called past the end.
    if (args.size() < 3 || args.at(0).toString() != appearanceNamespace || args.at(1).toString() != colorSchemeKey)
        return;
    if (const auto n = unwrapNumber(args.at(2)))
        apply(fromPortalValue(*n));
}

void PortalColorSchemeSource::apply(Preference preference)
{
    // The first read and a change signal can bring the same value, and listeners then hear of it
    // once.
    if (preference == m_preference)
        return;
    // Stored before the signal goes out, so a directly connected slot that asks for the preference
    // gets the new one.
    m_preference = preference;
    Q_EMIT preferenceChanged();
}
