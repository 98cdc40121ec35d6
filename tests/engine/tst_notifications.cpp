#include "NotificationServerStandIn.h"
#include "TestMain.h"

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QVariantMap>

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
        // Has to come before serverPresent(), which goes through the bus interface and so needs a
        // connection.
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
        NotificationServerStandIn server;
        QVERIFY(server.registerOnBus());

        DBusNotificationCenter center;
        center.post({QStringLiteral("brinmoor.test.2"), QStringLiteral("Brinmoor found junk"),
                     QStringLiteral("3.4 GB can be cleaned up. <b>not markup</b> & more"), true});
        center.post({QStringLiteral("brinmoor.test.3"), QStringLiteral("Quiet"), QStringLiteral("No sound"), false});
        // Posting is asynchronous, so the event loop has to run until both calls are in; reading
        // calls.at(0) or calls.at(1) earlier would be out of range.
        QTRY_COMPARE(server.calls.size(), 2);

        const NotificationServerStandIn::Call &first = server.calls.at(0);
        QCOMPARE(first.appName, QStringLiteral("Brinmoor"));
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("Brinmoor found junk"));
        // Angle brackets and the ampersand arrive as entities, so a server that reads markup in
        // the body shows them as typed.
        QCOMPARE(first.body, QStringLiteral("3.4 GB can be cleaned up. &lt;b&gt;not markup&lt;/b&gt; &amp; more"));
        QVERIFY(first.actions.isEmpty());
        // -1 leaves the display time to the server.
        QCOMPARE(first.timeout, -1);
        QCOMPARE(first.hints.value("sound-name").toString(), QStringLiteral("message-new-instant"));
        QCOMPARE(first.hints.value("desktop-entry").toString(), QStringLiteral("brinmoor"));
        QVERIFY(!server.calls.at(1).hints.contains("sound-name"));
        QCOMPARE(server.calls.at(1).hints.value("suppress-sound").toBool(), true);
    }
};

BRINMOOR_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
