#include "TestMain.h"

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QVariantMap>

// A stand-in notification server on the private session bus of the test run.
class FakeNotificationServer : public QObject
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

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        calls.append({appName, icon, summary, body, replacesId, actions, hints, timeout});
        return uint(calls.size());
    }
};

class TestNotifications : public QObject
{
    Q_OBJECT

    static bool serverPresent()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications");
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (scripts/test provides a private one)");
        if (serverPresent())
            QSKIP("a real notification server is on this bus");
    }

    void noServerShowsNothingAndFailsNothing()
    {
        DBusNotificationCenter center;
        center.post({QStringLiteral("brinmoor.test.1"), QStringLiteral("Title"), QStringLiteral("Body")});
        // The call is asynchronous: the caller goes on at once and the error that
        // comes back later is dropped.
        QTest::qWait(0);
        QVERIFY(!serverPresent());
    }

    void postCallsNotifyOnTheSessionBus()
    {
        // The server lives on a connection of its own, as another process would.
        QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications");
        QVERIFY(serverBus.isConnected());
        FakeNotificationServer server;
        QVERIFY(serverBus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService("org.freedesktop.Notifications"));

        DBusNotificationCenter center;
        center.post({QStringLiteral("brinmoor.test.2"), QStringLiteral("Brinmoor found junk"),
                     QStringLiteral("3.4 GB can be cleaned up. <b>not markup</b> & more"), true});
        center.post({QStringLiteral("brinmoor.test.3"), QStringLiteral("Quiet"), QStringLiteral("No sound"), false});
        QTRY_COMPARE(server.calls.size(), 2);

        const FakeNotificationServer::Call &first = server.calls.at(0);
        QCOMPARE(first.appName, QStringLiteral("Brinmoor"));
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("Brinmoor found junk"));
        QCOMPARE(first.body, QStringLiteral("3.4 GB can be cleaned up. &lt;b&gt;not markup&lt;/b&gt; &amp; more"));
        QVERIFY(first.actions.isEmpty());
        QCOMPARE(first.timeout, -1);
        QCOMPARE(first.hints.value("sound-name").toString(), QStringLiteral("message-new-instant"));
        QCOMPARE(first.hints.value("desktop-entry").toString(), QStringLiteral("brinmoor"));
        QVERIFY(!server.calls.at(1).hints.contains("sound-name"));
        QCOMPARE(server.calls.at(1).hints.value("suppress-sound").toBool(), true);

        serverBus.unregisterService("org.freedesktop.Notifications");
        QDBusConnection::disconnectFromBus("fake-notifications");
    }
};

BRINMOOR_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
