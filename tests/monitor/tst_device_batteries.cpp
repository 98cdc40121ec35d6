/*
 * Checks how battery levels of accessories are read from the kernel and from BlueZ, merged into
 * one list and refreshed. The parsing and merging tests work on hand-built values, a fake sysfs
 * tree or a fake BlueZ on the session bus. The refresh tests put a FakeBatterySource behind
 * DeviceBatteries: a refresh rebuilds the list from what is known, while the BlueZ report is
 * fetched on the reader pool and rebuilds it again when it comes back. settle() waits for that
 * second step, and has to run before the source is destroyed.
 */
#include "FakeClock.h"
#include "SystemFixture.h"
#include "TestMain.h"

#include "monitor/DeviceBatteries.h"
#include "monitor/SystemMonitor.h"
#include "platform/DeviceBatterySource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtConcurrent>

// Lets lists of readings travel through QVariant, which the "readings" column of merge() needs.
Q_DECLARE_METATYPE(RawBatteryDevice)

namespace {

RawBatteryDevice raw(const char *address, const char *category, int percent, const char *model = "")
{
    return RawBatteryDevice{QString::fromLatin1(address), QString::fromLatin1(category), percent,
                            QString::fromUtf8(model)};
}

// Flattens each device to "id|name|category|percent|symbol", so one comparison covers all five
// values and a mismatch prints readably.
QStringList shown(const QList<BatteryDevice> &devices)
{
    QStringList out;
    for (const BatteryDevice &d : devices)
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(d.id, d.name, d.category).arg(d.percent).arg(d.symbolName());
    return out;
}

// Answers scripted reports; can hold a BlueZ question until released.
class FakeBatterySource : public DeviceBatterySource
{
public:
    // bluetoothReport() runs on a pool thread while the test thread may replace the report, so
    // both take this lock.
    QMutex mutex;
    QList<AccessoryBattery> accessories;
    BluetoothBatteryReport report;
    // Null means that questions are answered at once. Otherwise each question takes one permit and
    // waits until the test releases it.
    QSemaphore *gate = nullptr;
    std::atomic<int> reports{0};
    QList<AccessoryBattery> accessoryBatteries() override
    {
        QMutexLocker lock(&mutex);
        return accessories;
    }
    BluetoothBatteryReport bluetoothReport() override
    {
        // Counted before the wait at the gate, so a test can see that a question is out while it
        // is still held.
        ++reports;
        // The wait comes before the lock. A question held at the gate with the mutex taken would
        // also block setReport() and accessoryBatteries() on the test's side.
        if (gate)
            gate->acquire();
        QMutexLocker lock(&mutex);
        return report;
    }
    void setReport(const BluetoothBatteryReport &r)
    {
        QMutexLocker lock(&mutex);
        report = r;
    }
};

BluezParse::InterfaceMap device(const char *address, const char *alias, const char *icon)
{
    BluezParse::InterfaceMap m;
    QVariantMap d{{"Address", QString::fromLatin1(address)}, {"Icon", QString::fromLatin1(icon)}};
    // A null alias leaves the key out altogether, which is not the same as an empty alias.
    if (alias)
        d.insert("Alias", QString::fromUtf8(alias));
    m.insert("org.bluez.Device1", d);
    return m;
}

// One object for each case the parser has to tell apart: an adapter, a normal device, a level
// above 100, a device without a battery and one without an address.
BluezParse::ManagedObjects bluezObjects()
{
    BluezParse::ManagedObjects objects;
    objects.insert(QDBusObjectPath("/org/bluez/hci0"),
                   {{"org.bluez.Adapter1", QVariantMap{{"Address", "00:11:22:33:44:55"}}}});
    // The address is in lower case on purpose; the report is expected to give it in upper case, so
    // that it can match the kernel's spelling.
    auto buds = device("aa:bb:cc:00:00:01", "Studio Buds", "audio-headphones");
    // BlueZ sends the percentage as a D-Bus byte, hence the uchar inside the variant.
    buds.insert("org.bluez.Battery1", QVariantMap{{"Percentage", QVariant::fromValue(uchar(64))}});
    objects.insert(QDBusObjectPath("/org/bluez/hci0/dev_AA_BB_CC_00_00_01"), buds);
    auto keys = device("AA:BB:CC:00:00:02", "Desk Keys", "input-keyboard");
    keys.insert("org.bluez.Battery1", QVariantMap{{"Percentage", QVariant::fromValue(uchar(101))}});
    objects.insert(QDBusObjectPath("/org/bluez/hci0/dev_AA_BB_CC_00_00_02"), keys);
    objects.insert(QDBusObjectPath("/org/bluez/hci0/dev_AA_BB_CC_00_00_03"),
                   device("AA:BB:CC:00:00:03", "Old Speaker", "audio-card")); // known, no battery
    auto noAddress = device("", "Ghost", "input-mouse");
    noAddress.insert("org.bluez.Battery1", QVariantMap{{"Percentage", QVariant::fromValue(uchar(5))}});
    objects.insert(QDBusObjectPath("/org/bluez/hci0/dev_ghost"), noAddress);
    return objects;
}

// BlueZ's object manager on the private session bus.
class FakeBluez : public QDBusVirtualObject
{
public:
    BluezParse::ManagedObjects objects;
    QString introspect(const QString &) const override { return {}; }
    // Returning true tells QtDBus that the message was dealt with. The reply is sent here by hand,
    // and any other method gets an error so that the caller is not left waiting.
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &c) override
    {
        if (m.member() == QLatin1String("GetManagedObjects"))
            c.send(m.createReply(QVariant::fromValue(objects)));
        else
            c.send(m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        return true;
    }
};

} // namespace

class TestDeviceBatteries : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Service owns the object from init() on; this pointer only serves to script it and ends with
    // cleanup().
    FakeBatterySource *source = nullptr;

    QList<BatteryDevice> refreshAndWait()
    {
        // The spy has to exist before the refresh, or a list rebuilt at once would be missed and
        // the wait would run its full 5 seconds.
        QSignalSpy rebuilt(&DeviceBatteries::shared(), &DeviceBatteries::rebuilt);
        DeviceBatteries::shared().refreshDevices();
        if (!rebuilt.wait(5000))
            return {{}};
        return rebuilt.last().first().value<QList<BatteryDevice>>();
    }
    // Lets a BlueZ question under way come back and be handled.
    void settle()
    {
        // Each round lets the pool finish and then delivers the queued results to this thread.
        // Handling a result may start more work, which the later rounds pick up. A question held
        // at the gate must be released first, since waitForDone() cannot finish without it.
        for (int round = 0; round < 3; ++round) {
            SystemMonitor::readerPool().waitForDone(5000);
            QCoreApplication::processEvents();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<QList<BatteryDevice>>();
        // QtDBus can only pack and unpack these nested maps once their types are registered, so
        // this comes before any bus test.
        qDBusRegisterMetaType<BluezParse::InterfaceMap>();
        qDBusRegisterMetaType<BluezParse::ManagedObjects>();
    }
    void init()
    {
        clock = std::make_unique<FakeClock>();
        source = new FakeBatterySource;
        Service<DeviceBatterySource>::set(std::unique_ptr<DeviceBatterySource>(source));
        DeviceBatteries::resetShared();
    }
    void cleanup()
    {
        // A question still running on the pool uses the source, which set(nullptr) destroys below;
        // it has to be finished first.
        settle();
        DeviceBatteries::resetShared();
        Service<DeviceBatterySource>::set(nullptr);
        clock.reset(); // before the next test makes its own
    }

    void merge_data()
    {
        QTest::addColumn<QList<RawBatteryDevice>>("readings");
        QTest::addColumn<QStringList>("expected");
        // Both readings share the address AA:01, so the 40 from the kernel stays and the 45 goes.
        // The name comes from the names table, not from the reading.
        QTest::newRow("the kernel's reading beats BlueZ's for one address")
            << QList<RawBatteryDevice>{raw("AA:01", "Mouse", 40), raw("AA:01", "Bluetooth", 45)}
            << QStringList{"AA:01-main|Magic Mouse|Mouse|40|computermouse"};
        // "buds" and "Buds" count as one name and both stand at 70, so the second address is taken
        // for the same device and the first reading is kept.
        QTest::newRow("same name and charge once, ignoring case")
            << QList<RawBatteryDevice>{raw("AA:02", "Headphones", 70), raw("AA:03", "Headphones", 70)}
            << QStringList{"AA:02-main|buds|Headphones|70|headphones"};
        QTest::newRow("same name, other charge: both")
            << QList<RawBatteryDevice>{raw("AA:02", "Headphones", 70), raw("AA:03", "Headphones", 60)}
            << QStringList{"AA:02-main|buds|Headphones|70|headphones", "AA:03-main|Buds|Headphones|60|headphones"};
        // XY has neither a name nor a model and shows its category; WACOM shows its model. The
        // symbol for "mouse" is found although the category is in lower case.
        QTest::newRow("unnamed: the model, else the category, sorted by name")
            << QList<RawBatteryDevice>{raw("XY", "Accessory", 10), raw("WACOM", "Trackpad", 90, "Intuos"),
                                       raw("AA:01", "mouse", 33)}
            << QStringList{"XY-main|Accessory|Accessory|10|dot.radiowaves.left.and.right",
                           "WACOM-main|Intuos|Trackpad|90|rectangle.and.hand.point.up.left",
                           "AA:01-main|Magic Mouse|mouse|33|computermouse"};
    }
    void merge()
    {
        QFETCH(QList<RawBatteryDevice>, readings);
        const QHash<QString, QString> names{{"AA:01", "Magic Mouse"}, {"AA:02", "buds"}, {"AA:03", "Buds"}};
        QTEST(shown(DeviceBatteries::merge(readings, names)), "expected");
    }

    void sysfsDeviceBatteries()
    {
        SystemFixture fx;
        // Scope System marks the computer's own battery, which does not belong among the
        // accessories.
        fx.powerSupply("BAT0", {{"type", "Battery"}, {"scope", "System"}, {"capacity", "50"}});
        // The address is cut out of the folder name and put in upper case. The category Mouse can
        // only come from the model name here.
        fx.powerSupply("hid-34:88:5d:aa:bb:cc-battery",
                       {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "55"}, {"model_name", "MX Master 3 Mouse"}});
        // Without an address in the folder name, the serial number serves as the identifier: ab12
        // becomes AB12. The capacity of 120 is cut to 100.
        fx.powerSupply("wacom_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "120"},
                                           {"serial_number", "ab12"}, {"model_name", "Intuos"}});
        fx.powerSupply("ps-controller-battery-xx", {{"type", "Battery"}, {"scope", "Device"},
                                                    {"capacity_level", "Normal"}}); // no figure
        // "7x" is not a number as a whole, so the device is dropped rather than listed with 7.
        fx.powerSupply("hidpp_battery_1", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "7x"}});
        fx.symlink("sys/class/power_supply/planted/capacity", "/proc/self/environ");
        fx.file("sys/class/power_supply/planted/scope", "Device\n");
        LinuxDeviceBatterySource s(fx.root());
        QCOMPARE(s.accessoryBatteries(),
                 (QList<AccessoryBattery>{{"34:88:5D:AA:BB:CC", "Mouse", "MX Master 3 Mouse", 55},
                                          {"AB12", "Accessory", "Intuos", 100}}));
        QVERIFY(s.bluetoothReport().isEmpty()); // no bus for a fixture root
    }

    void bluezReport()
    {
        const BluetoothBatteryReport r = BluezParse::report(bluezObjects());
        // Names cover every device with an address, even Old Speaker without a battery, because
        // they also label readings that come from the kernel.
        QCOMPARE(r.names, (QHash<QString, QString>{{"AA:BB:CC:00:00:01", "Studio Buds"},
                                                   {"AA:BB:CC:00:00:02", "Desk Keys"},
                                                   {"AA:BB:CC:00:00:03", "Old Speaker"}}));
        // The category follows the icon name, and the 101 reported for the keyboard is cut to 100.
        // Ghost is missing from both lists because it has no address.
        QCOMPARE(r.batteries, (QList<BluetoothBattery>{{"AA:BB:CC:00:00:01", "Headphones", 64},
                                                       {"AA:BB:CC:00:00:02", "Keyboard", 100}}));
    }

    void bluezOverThePrivateBus()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (scripts/test provides a private one)");
        // The fake service gets a connection of its own, so that question and answer really cross
        // the bus between two peers.
        QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-bluez");
        FakeBluez bluez;
        bluez.objects = bluezObjects();
        QVERIFY(service.registerVirtualObject("/", &bluez, QDBusConnection::SingleNode));
        QVERIFY(service.registerService("org.bluez"));
        SystemFixture fx;
        LinuxDeviceBatterySource s(fx.root());
        // A source on a fixture root has no bus by default, so the test has to give it one.
        s.setBus([] { return QDBusConnection::sessionBus(); });
        // The question blocks its thread until the reply comes, and FakeBluez replies from this
        // thread's event loop. Asking from here directly would leave nobody to answer.
        auto future = QtConcurrent::run([&] { return s.bluetoothReport(); });
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCOMPARE(future.result().batteries.size(), 2);
        QCOMPARE(future.result().names.value("AA:BB:CC:00:00:01"), QStringLiteral("Studio Buds"));
        // The name is given up before the second question, which then finds no owner and has to
        // end in an empty report.
        service.unregisterService("org.bluez");
        service.unregisterObject("/");
        QDBusConnection::disconnectFromBus("fake-bluez");

        // BlueZ gone: no accessory levels, no error.
        auto gone = QtConcurrent::run([&] { return s.bluetoothReport(); });
        while (!gone.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVERIFY(gone.result().isEmpty());
    }

    void refreshMergesAndKeepsTheLastReport()
    {
        // The same address as the buds in bluezObjects(), but at 61 instead of 64, so the result
        // shows which source won.
        source->accessories = {{"AA:BB:CC:00:00:01", "Headphones", "", 61}};
        source->setReport(BluezParse::report(bluezObjects()));
        SystemMonitor::resetShared();
        // Without attach() the rebuilt list would not reach the SystemMonitor that the checks
        // below read.
        DeviceBatteries::shared().attach(SystemMonitor::shared());

        refreshAndWait(); // the report is still out: the kernel's reading alone
        settle();         // the report came back and rebuilt the list
        // The 61 comes from the kernel and the name Studio Buds from BlueZ, joined by address.
        // Desk Keys is known to BlueZ alone and sorts first.
        QCOMPARE(shown(SystemMonitor::shared().batteryDevices()),
                 (QStringList{"AA:BB:CC:00:00:02-main|Desk Keys|Keyboard|100|keyboard",
                              "AA:BB:CC:00:00:01-main|Studio Buds|Headphones|61|headphones"}));
        QCOMPARE(source->reports.load(), 1);

        // Within a minute BlueZ is not asked again; later it is, and a report that
        // finds nothing keeps the last one.
        clock->advance(20);
        refreshAndWait();
        QCOMPARE(source->reports.load(), 1);
        source->setReport({});
        // 20 + 41 = 61 seconds since the first question, just over the minute.
        clock->advance(41);
        refreshAndWait();
        settle();
        QCOMPARE(source->reports.load(), 2);
        QCOMPARE(SystemMonitor::shared().batteryDevices().size(), 2);
        QCOMPARE(DeviceBatteries::shared().bluetoothNames().size(), 3);
        SystemMonitor::resetShared();
    }

    void oneBluetoothQuestionAtATime()
    {
        // Starts without permits, so the first question stays out until release().
        QSemaphore gate;
        source->gate = &gate;
        DeviceBatteries::shared().refreshDevices();
        // The question starts on another thread. Waiting for the count makes sure that it has
        // reached the source before more refreshes follow.
        QTRY_COMPARE(source->reports.load(), 1);
        QVERIFY(DeviceBatteries::shared().isBluetoothReportRunning());
        // No names known yet: every refresh would ask, but not while one is out.
        clock->advance(20);
        refreshAndWait();
        clock->advance(20);
        refreshAndWait();
        QCOMPARE(source->reports.load(), 1);
        // One permit frees the one question that is out; a second question, had there been one,
        // would still hang.
        gate.release();
        settle();
        QVERIFY(!DeviceBatteries::shared().isBluetoothReportRunning());
        // Taken away only after settle(), when no pool thread can still be waiting on it. The
        // semaphore is a local and ends with this test.
        source->gate = nullptr;
        clock->advance(20);
        refreshAndWait();
        settle();
        QCOMPARE(source->reports.load(), 2); // still no names: asked again
    }
};

BRINMOOR_TEST_MAIN(TestDeviceBatteries)
#include "tst_device_batteries.moc"
