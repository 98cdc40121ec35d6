/*
 * Feeds hand-made system samples to the shared AlertCenter and checks which alerts it lists, what
 * it posts as notifications and how the texts read. A sample goes in through evaluate(), or
 * through the monitor's signal; active() then gives the listed alerts, and a recording
 * notification center keeps what was posted. Time comes from a fake clock, so a wait of two
 * minutes takes no real time. The center keeps its state between samples: a kind that has fired
 * stays listed and silent until a sample passes its re-arm bound. init() therefore starts every
 * test with a new center, empty settings and a new recorder.
 */
#include "FakeClock.h"
#include "FakeNotificationCenter.h"
#include "NotificationServerStandIn.h"
#include "QmlHarness.h"
#include "TestMain.h"

#include "monitor/AlertCenter.h"
#include "monitor/BluetoothScanner.h"
#include "monitor/LocalServerStore.h"
#include "monitor/SystemMonitor.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>

namespace {

// A sample with one value set for a kind: temperature in °C, free space in GB,
// CPU load and battery charge in percent.
SystemStats sampleFor(AlertKind kind, double v)
{
    // The disk starts with 200 of 500 GB free, well above the 10 GB limit, so samples for the
    // other kinds do not raise a disk alert as well.
    SystemStats s;
    s.diskTotal = qint64(500e9);
    s.diskFree = qint64(200e9);
    switch (kind) {
    case AlertKind::temperature:
        // Both readings are set, and the message then names the CPU. The case with only the
        // hottest sensor has a test of its own.
        s.temperatures = TemperatureReadings{};
        s.temperatures->cpu = v;
        s.temperatures->hottest = v;
        break;
    case AlertKind::disk:
        s.diskFree = qint64(v * 1e9);
        break;
    case AlertKind::cpu:
        // Loads and charges are fractions in the sample: 85 % goes in as 0.85.
        s.cpuUsage = v / 100.0;
        break;
    case AlertKind::battery:
        s.batteryLevel = v / 100.0;
        break;
    }
    return s;
}

// Finds the kind by comparing raw names. An unknown name gives temperature, so the kind column of
// a data row must be spelled exactly like the raw value.
AlertKind kindNamed(const QString &raw)
{
    for (AlertKind k : allAlertKinds())
        if (alertKindRawValue(k) == raw)
            return k;
    return AlertKind::temperature;
}

} // namespace

class TestAlertCenter : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Owned by the notification service; this pointer is for reading only. It is valid from init()
    // until the service is given another center.
    RecordingNotificationCenter *posted = nullptr;

    // Looks up the instance on every call, because resetShared() puts a new one in place and a
    // kept reference would be left dangling.
    AlertCenter &center() { return AlertCenter::shared(); }
    // Joins the listed kinds with commas in the order they fired, for example "disk,battery"; an
    // empty list gives an empty string.
    QString activeKinds()
    {
        QStringList kinds;
        for (const ActiveAlert &a : center().active())
            kinds << a.kindRaw();
        return kinds.join(',');
    }

private Q_SLOTS:
    // The settings are cleared before the center is dropped, since the next one reads them when it
    // is created. The language is fixed because the expected texts are English.
    void init()
    {
        TestSandbox::current()->reset();
        AlertCenter::resetShared();
        UserDefaults::standard().setValue("app.language", "en");
        clock = std::make_unique<FakeClock>();
        posted = new RecordingNotificationCenter;
        Service<NotificationCenter>::set(std::unique_ptr<NotificationCenter>(posted));
    }
    // The center goes first, while the notification service and the clock it works with are still
    // there.
    void cleanup()
    {
        AlertCenter::resetShared();
        Service<NotificationCenter>::set(nullptr);
        clock.reset();
    }

    // Each step is one sample 2 s after the last; `active` tells after each step
    // whether the kind is listed.
    void boundaries_data()
    {
        // The "active" column has one digit per sample, 1 for listed, and "posts" is the number of
        // notifications over the whole row.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("posts");
        QTest::newRow("95.0 °C fires, 94.9 does not") << "temperature" << QList<double>{94.9, 95.0} << "01" << 1;
        // Traced: 95 fires, 99 and exactly 90.0 keep the alert, the second 95 adds nothing, 89.9
        // clears it and the last 95 fires again. That makes two posts.
        QTest::newRow("temperature re-arms only below 90")
            << "temperature" << QList<double>{95, 99, 90.0, 95, 89.9, 95} << "111101" << 2;
        QTest::newRow("exactly 10 GB free does not fire") << "disk" << QList<double>{10.0, 9.999} << "01" << 1;
        // The disk works the other way round: it fires below 10 GB and clears above 11 GB. Exactly
        // 11.0 keeps the alert, 11.001 clears it, and the last 9 posts a second time.
        QTest::newRow("disk re-arms above 11 GB") << "disk" << QList<double>{9, 11.0, 5, 11.001, 9} << "11101" << 2;
        // The battery limit is inclusive: 15 fires. Exactly 20 still keeps the alert and 20.5
        // clears it.
        QTest::newRow("battery at 15 % fires, re-arms above 20")
            << "battery" << QList<double>{16, 15, 10, 20, 20.5, 15} << "011101" << 2;
    }
    void boundaries()
    {
        QFETCH(QString, kind);
        QFETCH(QList<double>, values);
        QFETCH(QString, active);
        const AlertKind k = kindNamed(kind);
        QString got;
        for (double v : values) {
            clock->advance(2);
            center().evaluate(sampleFor(k, v));
            // The sample is out of bounds for one kind at most, so any listed alert must be of
            // that kind.
            got += center().active().isEmpty() ? '0' : '1';
        }
        QCOMPARE(got, active);
        QTEST(int(posted->posted.size()), "posts");
        for (const UserNotification &n : posted->posted)
            QVERIFY(n.identifier.startsWith("brinmoor.alert." + kind + "."));
    }

    void cpuMustStayHighForTwoMinutes()
    {
        // Sets the clock to an absolute time, seconds after 10:00, evaluates one sample and tells
        // whether an alert is listed.
        auto at = [&](qint64 seconds, double percent) {
            clock->set(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC).addSecs(seconds));
            center().evaluate(sampleFor(AlertKind::cpu, percent));
            return !center().active().isEmpty();
        };
        QVERIFY(!at(0, 85));
        QVERIFY(!at(118, 99));
        QVERIFY(!at(119, 84.9)); // one sample below restarts the wait
        // A wait still counted from 0 s would be over here. The new one starts with this sample:
        // 239 s is 119 s into it and 240 s is 120 s, which fires.
        QVERIFY(!at(120, 90));
        QVERIFY(!at(239, 90));
        QVERIFY(at(240, 90));
        QCOMPARE(center().active().first().message(), QStringLiteral("CPU has stayed above 85% for two minutes."));
        QVERIFY(at(300, 80));  // between the bounds: still listed
        QVERIFY(!at(302, 74.9)); // below 75 %: re-armed
        QCOMPARE(posted->posted.size(), 1);
    }

    void chargingBatteryIsNotEvaluated()
    {
        SystemStats s = sampleFor(AlertKind::battery, 12);
        center().evaluate(s);
        QCOMPARE(activeKinds(), QStringLiteral("battery"));
        // Charging skips the battery check altogether, so 90 % does not clear the alert here,
        // though the same value does once the cable is out.
        s.batteryCharging = true;
        s.batteryLevel = 0.9;
        center().evaluate(s); // plugged in: the alert stays until read unplugged
        QCOMPARE(activeKinds(), QStringLiteral("battery"));
        s.batteryCharging = false;
        center().evaluate(s);
        QCOMPARE(activeKinds(), QString());

        // The other direction: 5 % while charging must not raise an alert either.
        s.batteryCharging = true;
        s.batteryLevel = 0.05;
        center().evaluate(s);
        QCOMPARE(activeKinds(), QString());
    }

    void noDiskAlertBeforeTheVolumeWasRead()
    {
        SystemStats s; // the monitor's state before its first volume reading: 0 of 0
        center().evaluate(s);
        QVERIFY(center().active().isEmpty());
        // With a known total, 0 bytes free is a real reading of a full disk and has to fire. Only
        // a total of 0 means that nothing was read yet.
        s.diskTotal = qint64(500e9);
        center().evaluate(s);
        QCOMPARE(activeKinds(), QStringLiteral("disk"));
        QCOMPARE(center().active().first().message(), QStringLiteral("0 KB free — below your 10 GB limit."));
    }

    void messages_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("german"); // the same alert read after a change to German
        // 96.5 becomes 97; rounding half to even would give 96.
        QTest::newRow("temperature rounds half away from zero")
            << "" << 0.0 << "temperature" << 96.5 << "CPU temperature is 97 °C — above your 95 °C limit."
            << "Die CPU-Temperatur liegt bei 97 °C — über deiner Grenze von 95 °C.";
        // The alert compares with the full limit of 10.9 GB, but the text shows 10.
        QTest::newRow("disk limit cut to whole GB") << "diskGB" << 10.9 << "disk" << 9.5
                                                    << "9.5 GB free — below your 10 GB limit."
                                                    << "9,5 GB frei — unter deiner Grenze von 10 GB.";
        QTest::newRow("battery") << "" << 0.0 << "battery" << 7.6 << "8% left — plug in when you can."
                                 << "Noch 8% — bitte anschließen.";
    }
    void messages()
    {
        QFETCH(QString, setting);
        QFETCH(double, limit);
        QFETCH(QString, kind);
        QFETCH(double, value);
        // Rows with an empty setting keep the default limits.
        if (setting == QLatin1String("diskGB"))
            center().setDiskLimitGB(limit);
        center().evaluate(sampleFor(kindNamed(kind), value));
        QCOMPARE(center().active().size(), 1);
        QTEST(center().active().first().message(), "message");
        QCOMPARE(center().active().first().date, clock->now());
        // The notification is worded once, when the alert fires, so this is compared before the
        // language changes.
        QCOMPARE(posted->posted.first().body, center().active().first().message());
        // The listed alert keeps its figures, not its words: the list is sent again and
        // reads in the language chosen after it fired.
        QSignalSpy changed(&center(), &AlertCenter::activeChanged);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        const QString read = center().active().first().message();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QTEST(read, "german");
        // One signal for the change to German and one for the change back.
        QCOMPARE(changed.count(), 2);
    }

    void temperatureNamesTheReadingItUsed()
    {
        SystemStats s;
        s.temperatures = TemperatureReadings{};
        // Only the hottest sensor has a value, so the message must not speak of the CPU.
        s.temperatures->hottest = 101.0;
        center().evaluate(s);
        QCOMPARE(center().active().first().message(),
                 QStringLiteral("The hottest sensor reads 101 °C — above your 95 °C limit."));
        // A missing reading is not a low one: the alert stays listed, both with an empty value and
        // without any temperature readings.
        s.temperatures->hottest.reset();
        center().evaluate(s); // no reading at all: skipped, nothing changes
        QCOMPARE(activeKinds(), QStringLiteral("temperature"));
        s.temperatures.reset();
        center().evaluate(s);
        QCOMPARE(activeKinds(), QStringLiteral("temperature"));
    }

    void oneAlertPerKindInFiringOrder()
    {
        SystemStats s = sampleFor(AlertKind::battery, 5);
        // Both kinds cross their limits in one sample. The disk is evaluated before the battery,
        // which decides the order of the list and of the posts.
        s.diskFree = qint64(1e9);
        center().evaluate(s);
        QCOMPARE(activeKinds(), QStringLiteral("disk,battery"));
        center().evaluate(s);
        center().fire(AlertKind::disk, "again"); // fired already: nothing
        QCOMPARE(activeKinds(), QStringLiteral("disk,battery"));
        QCOMPARE(posted->posted.size(), 2);
        QCOMPARE(posted->posted.at(0).title, QStringLiteral("Disk space is low"));
        QCOMPARE(posted->posted.at(1).title, QStringLiteral("Battery is low"));
    }

    void switchedOffKindKeepsItsState()
    {
        center().evaluate(sampleFor(AlertKind::temperature, 99));
        // While switched off, the kind is not evaluated: 40 °C neither clears the alert nor
        // re-arms it. The same sample clears it after the switch is back on.
        center().setTemperatureEnabled(false);
        center().evaluate(sampleFor(AlertKind::temperature, 40));
        QCOMPARE(activeKinds(), QStringLiteral("temperature"));
        QVERIFY(!center().isArmed(AlertKind::temperature));
        center().setTemperatureEnabled(true);
        center().evaluate(sampleFor(AlertKind::temperature, 40));
        QCOMPARE(activeKinds(), QString());
    }

    void notificationsOffStillFillActive()
    {
        // This setting stops the posting only. The alert is still listed, so panels bound to the
        // list keep showing it.
        AppSettings::shared().setNotificationsEnabled(false);
        center().evaluate(sampleFor(AlertKind::temperature, 99));
        QCOMPARE(activeKinds(), QStringLiteral("temperature"));
        QVERIFY(posted->posted.isEmpty());
    }

    void settingsArePersisted()
    {
        // Written straight into the stored settings; the center reads them when it is created
        // again. The whole number 20 is accepted as 20.0, and the battery limit, which is not
        // stored, takes its default of 15.
        UserDefaults::standard().setValue("app.alert.temperatureC", 80.0);
        UserDefaults::standard().setValue("app.alert.cpu", "yes"); // mistyped: the default
        UserDefaults::standard().setValue("app.alert.diskGB", qint64(20));
        AlertCenter::resetShared();
        QCOMPARE(center().temperatureLimit(), 80.0);
        QCOMPARE(center().cpuEnabled(), true);
        QCOMPARE(center().diskLimitGB(), 20.0);
        QCOMPARE(center().batteryLimitPercent(), 15.0);

        QSignalSpy changed(&center(), &AlertCenter::settingsChanged);
        // Each setter sends one signal and stores its value at once.
        center().setBatteryLimitPercent(25);
        center().setCpuEnabled(false);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(UserDefaults::standard().doubleValue("app.alert.batteryPercent"), std::optional<double>(25));
        QCOMPARE(UserDefaults::standard().boolValue("app.alert.cpu"), std::optional<bool>(false));
        // 80 °C meets the stored limit of 80 and would not fire with the default of 95.
        center().evaluate(sampleFor(AlertKind::temperature, 80));
        QCOMPARE(activeKinds(), QStringLiteral("temperature"));
    }

    void observesTheMonitorsSamples()
    {
        SystemMonitor::resetShared();
        center().observe(SystemMonitor::shared());
        center().observe(SystemMonitor::shared()); // once only
        // The sample reaches the center through the monitor's signal, without a direct call to
        // evaluate().
        Q_EMIT SystemMonitor::shared().sampled(sampleFor(AlertKind::battery, 3));
        QCOMPARE(activeKinds(), QStringLiteral("battery"));
        QCOMPARE(posted->posted.size(), 1);
        SystemMonitor::resetShared();
    }

    // What the panels bind to: the raised alerts and the other monitor stores.
    void monitorStoresReachQml()
    {
        // Raised before the QML is loaded, so the first evaluation of the bindings must already
        // find the alert.
        center().evaluate(sampleFor(AlertKind::battery, 4));
        QmlHarness qml;
        // The bindings look at count before they index the list. Without that, an empty list would
        // give a QML warning and the clean() checks would fail.
        QQuickItem *item = qml.createFromSource(
            "import QtQuick\nimport Brinmoor\n"
            "Item {\n"
            "  property int count: AlertCenter.active.length\n"
            "  property string kind: count ? AlertCenter.active[0].kind : \"\"\n"
            "  property string message: count ? AlertCenter.active[0].message : \"\"\n"
            "  property real limit: AlertCenter.batteryLimitPercent\n"
            "  property bool scanning: BluetoothScanner.state === BluetoothScanner.State.scanning\n"
            "  property bool idle: BluetoothScanner.state === BluetoothScanner.State.idle\n"
            "  property bool traffic: LocalServerStore.trafficAvailable\n"
            "  property int servers: LocalServerStore.servers.length\n"
            "}\n");
        QVERIFY2(item, qPrintable(qml.report()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QCOMPARE(item->property("count").toInt(), 1);
        QCOMPARE(item->property("kind").toString(), QStringLiteral("battery"));
        QCOMPARE(item->property("message").toString(), QStringLiteral("4% left — plug in when you can."));
        QCOMPARE(item->property("limit").toDouble(), 15.0);
        QVERIFY(item->property("idle").toBool());
        QVERIFY(!item->property("scanning").toBool());
        QVERIFY(!item->property("traffic").toBool());
        QCOMPARE(item->property("servers").toInt(), 0);
        // 50 % clears the alert while the item is alive, so the bindings have to follow the change
        // signal down to an empty list.
        center().evaluate(sampleFor(AlertKind::battery, 50));
        QCOMPARE(item->property("count").toInt(), 0);
        QCOMPARE(item->property("kind").toString(), QString());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void notifyCallOnThePrivateSessionBus()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (scripts/test provides a private one)");
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"))
            QSKIP("a real notification server is on this bus");
        // This destroys the recorder, so `posted` must not be read in the rest of this test.
        Service<NotificationCenter>::set(nullptr); // the D-Bus backend
        NotificationServerStandIn server;
        QVERIFY(server.registerOnBus());
        center().evaluate(sampleFor(AlertKind::temperature, 97.2));
        // The call travels over the bus and arrives through the event loop, so it is waited for.
        QTRY_COMPARE(server.calls.size(), 1);
        QCOMPARE(server.calls.first().summary, QStringLiteral("Your computer is running hot"));
        QCOMPARE(server.calls.first().body, QStringLiteral("CPU temperature is 97 °C — above your 95 °C limit."));
        QCOMPARE(server.calls.first().appName, QStringLiteral("Brinmoor"));
    }
};

BRINMOOR_TEST_MAIN(TestAlertCenter)
#include "tst_alert_center.moc"
