#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A stand-in desktop notification server on the test run's private session bus. It
// lives on a connection of its own, as another process would, and records every
// Notify call.
//
//   NotificationServerStandIn server;
//   QVERIFY(server.registerOnBus());
//   ... post ...
//   QTRY_COMPARE(server.calls.size(), 1);
class NotificationServerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName, icon, summary, body;
        uint replacesId = 0;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Call> calls;

    ~NotificationServerStandIn() override
    {
        if (m_registered) {
            QDBusConnection bus(QStringLiteral("notification-stand-in"));
            bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-stand-in"));
        }
    }

    // False without a session bus or when the name is taken.
    bool registerOnBus()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("notification-stand-in"));
        m_registered = bus.isConnected()
                       && bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                             QDBusConnection::ExportAllSlots)
                       && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        return m_registered;
    }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        calls.append({appName, icon, summary, body, replacesId, actions, hints, timeout});
        return uint(calls.size());
    }

private:
    bool m_registered = false;
};
