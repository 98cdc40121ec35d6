/*
 * Checks the battery estimate and the boot disk's SMART status that LinuxSystemSources reads over
 * D-Bus. One fake object, registered for both the UPower and UDisks2 names on a second session-bus
 * connection, answers from maps that each case fills beforehand. The reader runs on a worker
 * thread while the test thread pumps events and so sends the replies. The fixture's mountinfo
 * names the root device from which the disk lookup starts.
 */
#include "SystemFixture.h"
#include "TestMain.h"

#include "platform/SystemSources.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QtConcurrent>

namespace {

const QString displayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString blockIface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString ataIface = QStringLiteral("org.freedesktop.UDisks2.Drive.Ata");
const QString nvmeIface = QStringLiteral("org.freedesktop.UDisks2.NVMe.Controller");

// UPower's display device and a UDisks2 object tree, answering property reads.
class FakeDesktopBus : public QDBusVirtualObject
{
public:
    // While this is empty, GetAll falls through to the error reply, which is how a case plays a
    // system without UPower.
    QVariantMap upower;
    QHash<QString, QVariant> properties; // "path|interface|name"
    QHash<QString, QString> devices;     // device path to block object
    // Every message is noted before it is looked at, including those answered with an error, so an
    // empty list proves that nothing was asked.
    QStringList calls;

    static QString key(const QString &path, const QString &iface, const QString &name)
    {
        return path + QLatin1Char('|') + iface + QLatin1Char('|') + name;
    }
    void set(const QString &path, const QString &iface, const QString &name, const QVariant &value)
    {
        properties.insert(key(path, iface, name), value);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &c) override
    {
        calls << m.path() + QLatin1Char(' ') + m.member();
        const QList<QVariant> args = m.arguments();
        if (m.member() == QLatin1String("GetAll") && m.path() == displayDevice && !upower.isEmpty()) {
            c.send(m.createReply(QVariant(upower)));
        } else if (m.member() == QLatin1String("Get") && args.size() == 2
                   && properties.contains(key(m.path(), args[0].toString(), args[1].toString()))) {
            // D-Bus defines the reply to Get as a variant, so the value is wrapped in
            // QDBusVariant; a bare value would go out with a different signature.
            const QVariant v = properties.value(key(m.path(), args[0].toString(), args[1].toString()));
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(v))));
        } else if (m.member() == QLatin1String("ResolveDevice")) {
            // A map inside a message arrives as a still packed QDBusArgument, so it needs
            // qdbus_cast before its "path" entry can be read.
            const QVariantMap request = qdbus_cast<QVariantMap>(args.value(0));
            QList<QDBusObjectPath> found;
            if (devices.contains(request.value("path").toString()))
                found << QDBusObjectPath(devices.value(request.value("path").toString()));
            // An unknown device is answered with an empty list, not an error; unknownRootDevice
            // relies on this.
            c.send(m.createReply(QVariant::fromValue(found)));
        } else {
            // Properties that a case did not set end here, so a drive without SMART looks to the
            // reader like one lacking the interface.
            c.send(m.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
        }
        // Says the message was handled. With false, Qt would send an error reply of its own.
        return true;
    }
};

} // namespace

// The UPower and UDisks2 readers against stand-ins on a private session bus.
class TestMonitorDBus : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeDesktopBus> fake;
    // Separate from QDBusConnection::sessionBus(), which the reader uses, so requests and replies
    // pass between two clients of the bus.
    std::unique_ptr<QDBusConnection> service;
    SystemFixture fx;

    // Reads on a worker thread, as the monitor does; the stand-ins answer on this one.
    template <class F>
    auto offThread(F f)
    {
        // Called directly, a blocking read would wait for a reply that this same thread has to
        // send. Capturing locals by reference in f is fine, since the loop does not leave before
        // the worker has finished.
        auto future = QtConcurrent::run(f);
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return future.result();
    }
    std::unique_ptr<LinuxSystemSources> sources()
    {
        auto s = std::make_unique<LinuxSystemSources>(fx.root());
        // A source on a fixture root does not use a bus by itself, as noBusForAFixtureRoot checks,
        // so it has to be given one.
        s->setBus([] { return QDBusConnection::sessionBus(); });
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-desktop")));
        QVERIFY(service->isConnected());
        fake = std::make_unique<FakeDesktopBus>();
        // SubPath sends calls for every path below /org/freedesktop to the one fake, which covers
        // UPower's device as well as the UDisks2 blocks and drives.
        QVERIFY(service->registerVirtualObject(QStringLiteral("/org/freedesktop"), fake.get(),
                                               QDBusConnection::SubPath));
        QVERIFY(service->registerService(QStringLiteral("org.freedesktop.UPower")));
        QVERIFY(service->registerService(QStringLiteral("org.freedesktop.UDisks2")));
        // The second line mounts "/" from /dev/nvme0n1p2, the path that smartStatus enters in the
        // fake's devices. The /proc line is there as a mount that must not be picked.
        fx.file("proc/self/mountinfo", "22 1 0:21 / /proc rw - proc proc rw\n"
                                       "26 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n");
    }
    void cleanupTestCase()
    {
        // Still null when initTestCase skipped for want of a bus.
        if (service) {
            service->unregisterObject(QStringLiteral("/org/freedesktop"), QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        }
    }

    void upowerEstimate_data()
    {
        QTest::addColumn<QVariantMap>("device");
        QTest::addColumn<QString>("state"); // empty: none
        QTest::addColumn<qint64>("seconds");
        // Both times are filled in whatever the state, so a row also shows which of them was
        // chosen. State 1 is charging, 2 discharging and 4 fully charged; type 2 is a battery and
        // 3 a UPS.
        auto dev = [](uint state, bool present, uint type = 2) {
            return QVariantMap{{"IsPresent", present}, {"Type", type}, {"State", state},
                               {"TimeToEmpty", qlonglong(8100)}, {"TimeToFull", qlonglong(2700)},
                               {"Percentage", 64.0}};
        };
        QTest::newRow("discharging") << dev(2, true) << "discharging" << qint64(8100);
        QTest::newRow("charging") << dev(1, true) << "charging" << qint64(2700);
        QTest::newRow("fully charged") << dev(4, true) << "fully charged" << qint64(2700);
        // This row and the next carry complete figures, so it is the missing battery or the UPS
        // type that suppresses the estimate.
        QTest::newRow("no battery present") << dev(2, false) << "" << qint64(0);
        QTest::newRow("a UPS display device") << dev(2, true, 3) << "" << qint64(0);
        QTest::newRow("no UPower") << QVariantMap{} << "" << qint64(0);
    }
    void upowerEstimate()
    {
        QFETCH(QVariantMap, device);
        fake->upower = device;
        auto s = sources();
        const auto e = offThread([&] { return s->batteryEstimate(); });
        // No estimate is compared as an empty state and 0 seconds.
        QTEST(e ? e->state : QString(), "state");
        QTEST(e ? e->seconds : 0, "seconds");
    }

    void smartStatus_data()
    {
        QTest::addColumn<QString>("drive");      // the block's Drive property ("/" for none)
        QTest::addColumn<QString>("kind");       // "ata", "nvme" or ""
        QTest::addColumn<bool>("bad");
        QTest::addColumn<QString>("status");     // empty: none
        QTest::newRow("ATA, passing") << "/org/freedesktop/UDisks2/drives/SSD1" << "ata" << false << "Verified";
        QTest::newRow("ATA, failing") << "/org/freedesktop/UDisks2/drives/SSD1" << "ata" << true << "Failing";
        QTest::newRow("NVMe, no warning") << "/org/freedesktop/UDisks2/drives/NVMe1" << "nvme" << false << "Verified";
        QTest::newRow("NVMe, warnings") << "/org/freedesktop/UDisks2/drives/NVMe1" << "nvme" << true << "Failing";
        // Neither an ATA nor an NVMe property is set, and the result has to be no status rather
        // than "Failing".
        QTest::newRow("drive without SMART") << "/org/freedesktop/UDisks2/drives/USB1" << "" << false << "";
        QTest::newRow("encrypted root") << "/" << "nvme" << false << "Verified";
    }
    void smartStatus()
    {
        QFETCH(QString, drive);
        QFETCH(QString, kind);
        QFETCH(bool, bad);
        // The fake outlives the rows; a SMART property left by an earlier row could otherwise
        // answer for this one.
        fake->properties.clear();
        const QString block = QStringLiteral("/org/freedesktop/UDisks2/block_devices/nvme0n1p2");
        fake->devices = {{"/dev/nvme0n1p2", block}};
        QString target = drive;
        if (drive == QLatin1String("/")) {
            // The cleartext device has no drive; its backing partition has.
            const QString backing = QStringLiteral("/org/freedesktop/UDisks2/block_devices/nvme0n1p3");
            target = QStringLiteral("/org/freedesktop/UDisks2/drives/NVMe1");
            fake->set(block, blockIface, "CryptoBackingDevice", QVariant::fromValue(QDBusObjectPath(backing)));
            fake->set(backing, blockIface, "Drive", QVariant::fromValue(QDBusObjectPath(target)));
        }
        // "/" is how UDisks2 says that a block has no drive. For the encrypted row the reader must
        // then go on to CryptoBackingDevice and take the Drive found there.
        fake->set(block, blockIface, "Drive", QVariant::fromValue(QDBusObjectPath(drive)));
        if (kind == QLatin1String("ata")) {
            fake->set(target, ataIface, "SmartEnabled", true);
            fake->set(target, ataIface, "SmartFailing", bad);
        } else if (kind == QLatin1String("nvme")) {
            // For NVMe the status comes from a list of warnings: empty means verified, and an
            // entry means failing.
            fake->set(target, nvmeIface, "SmartCriticalWarning",
                      bad ? QStringList{"temperature", "spare"} : QStringList{});
        }
        auto s = sources();
        QTEST(offThread([&] { return s->bootDiskSmartStatus(); }).value_or(QString()), "status");
    }

    void unknownRootDevice()
    {
        fake->devices.clear();
        auto s = sources();
        QVERIFY(!offThread([&] { return s->bootDiskSmartStatus(); }));
    }

    void noBusForAFixtureRoot()
    {
        LinuxSystemSources s(fx.root());
        fake->calls.clear();
        // A complete discharging battery, so a reader that did ask the bus would find an estimate.
        // May be called on this thread, since no reply is waited for.
        fake->upower = {{"IsPresent", true}, {"Type", 2u}, {"State", 2u}, {"TimeToEmpty", qlonglong(60)}};
        QVERIFY(!s.batteryEstimate());
        QVERIFY(!s.bootDiskSmartStatus());
        QVERIFY(fake->calls.isEmpty());
    }
};

BRINMOOR_TEST_MAIN(TestMonitorDBus)
#include "tst_monitor_dbus.moc"
