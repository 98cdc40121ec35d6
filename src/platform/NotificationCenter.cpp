#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

BRINMOOR_DEFAULT_SERVICE(NotificationCenter, DBusNotificationCenter)

void DBusNotificationCenter::post(const UserNotification &n)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("brinmoor"));
    if (n.playSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    call << QStringLiteral("Brinmoor") // app_name
         << uint(0)                    // replaces_id
         << QStringLiteral("brinmoor") // app_icon
         << n.title                    // summary
         << n.body.toHtmlEscaped()     // body: servers may read markup; ours is plain text
         << QStringList()              // actions
         << hints
         << int(-1);                   // the server's own expiry
    // Asynchronous: a missing or slow server costs the caller nothing. The reply (the
    // server's id, or an error) is not needed.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}
