/*
 * Drives the shared BluetoothScanner without a radio or real waiting: a FakeDiscovery plays the
 * adapter, a FakeClock gives the time, and delayed work lands in a list that the tests run by
 * hand. The discovery factory must be in place before a scan starts, and the scheduler is set
 * again after each reset because it belongs to the scanner just made. A test then calls start() or
 * stop(), lets the fake hear devices or report adapter states, and compares the state, the list
 * and the number of publishes. The mapping of discovery errors and the trimming of names are
 * checked directly, without a scan.
 */
#include "FakeBluetoothDiscovery.h"
#include "FakeClock.h"
#include "TestMain.h"

#include "monitor/BluetoothScanner.h"
#include "platform/BluetoothDiscovery.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QPointer>
#include <QSignalSpy>

class TestBluetoothScanner : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Not owned here: the factory hands the object over as a unique_ptr. The QPointer turns null
    // when that object is destroyed, so a null value also means that no discovery has been made
    // since the last reset.
    QPointer<FakeDiscovery> discovery;
    // Copied into the fake when the factory runs, so a test has to change it before the first
    // start(); later changes go through report().
    BluetoothDiscovery::Availability initial = BluetoothDiscovery::Availability::poweredOn;
    struct Pending
    {
        int ms;
        std::function<void()> action;
    };
    // Nothing in this list runs by itself. Tests read its size and delays, and runScheduled() runs
    // the entries without waiting.
    QList<Pending> scheduled;

    BluetoothScanner &scanner() { return BluetoothScanner::shared(); }
    QStringList listed()
    {
        QStringList out;
        for (const NearbyBluetoothDevice &d : scanner().devices())
            out << QStringLiteral("%1 %2").arg(d.name).arg(d.rssi);
        return out;
    }
    // Runs the scheduled actions of the given delay (the 8-second stops or the
    // publishing delays), oldest first.
    void runScheduled(bool stops)
    {
        // The list is copied and emptied first because an action may schedule more work. Such new
        // entries wait for the next call, and the loop does not walk a list that is growing.
        const QList<Pending> due = scheduled;
        scheduled.clear();
        for (const Pending &p : due) {
            // The delay alone tells the two kinds apart. With stops false, a 150 ms entry runs
            // (false == false) and an 8000 ms entry goes back into the list.
            if ((p.ms == BluetoothScanner::scanDurationMs) == stops)
                p.action();
            else
                scheduled.append(p);
        }
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        scheduled.clear();
        initial = BluetoothDiscovery::Availability::poweredOn;
        BluetoothDiscovery::setFactory([this] {
            auto d = std::make_unique<FakeDiscovery>();
            d->current = initial;
            // The plain pointer has to be taken before the move below empties d.
            discovery = d.get();
            return std::unique_ptr<BluetoothDiscovery>(std::move(d));
        });
        // The reset comes before setScheduler(), which would otherwise be set on a scanner that is
        // about to be thrown away.
        BluetoothScanner::resetShared();
        scanner().setScheduler([this](int ms, std::function<void()> action) { scheduled.append({ms, action}); });
    }
    void cleanup()
    {
        BluetoothScanner::resetShared();
        // The factory lambda captured this test object, so it is taken out again rather than left
        // behind for later callers.
        BluetoothDiscovery::setFactory({});
        clock.reset(); // before the next test makes its own
    }

    void namedDevicesStrongestFirst()
    {
        scanner().start();
        QCOMPARE(scanner().state(), BluetoothScanner::State::scanning);
        QVERIFY(scanner().hasScanned());
        QCOMPARE(discovery->starts, 1);
        discovery->hear("AA:00:00:00:00:01", "Watch", -70);
        discovery->hear("AA:00:00:00:00:02", "", -40);       // unnamed
        discovery->hear("AA:00:00:00:00:03", "Speaker", 0);  // no real signal
        // A positive level is left out just like the 0 above; only negative values count as a
        // signal.
        discovery->hear("AA:00:00:00:00:04", "Beacon", 12);
        discovery->hear("AA:00:00:00:00:05", "\u200f\u202e", -30); // nothing left to show
        // One second is longer than the 250 ms between two publishes, so Buds is listed at once
        // and no scheduled action has to run.
        clock->advance(1);
        discovery->hear("AA:00:00:00:00:06", "Buds", -50);
        QCOMPARE(listed(), (QStringList{"Buds -50", "Watch -70"}));
        // Heard again, nearer and renamed: one entry, moved up.
        clock->advance(1);
        discovery->hear("AA:00:00:00:00:01", "Watch 7", -45);
        QCOMPARE(listed(), (QStringList{"Watch 7 -45", "Buds -50"}));
    }

    void burstsArePublishedAtMostFourTimesASecond()
    {
        scanner().start();
        // The spy is made after start(), so a signal sent while the scan begins is not counted
        // among the publishes.
        QSignalSpy published(&scanner(), &BluetoothScanner::devicesChanged);
        discovery->hear("AA:00:00:00:00:01", "One", -60);
        QCOMPARE(published.size(), 1);
        clock->advanceMs(100);
        discovery->hear("AA:00:00:00:00:02", "Two", -50);
        clock->advanceMs(50);
        discovery->hear("AA:00:00:00:00:03", "Three", -40);
        QCOMPARE(published.size(), 1);
        QCOMPARE(scheduled.size(), 2); // the stop and one delayed publish
        // One was published at 0 ms and Two came at 100 ms, which leaves 250 - 100 = 150 ms.
        // Three, at 150 ms, finds that publish already waiting and adds no second one.
        QCOMPARE(scheduled.last().ms, 150);
        // 100 + 50 + 100 = 250 ms: the clock now stands exactly where the delayed publish is due.
        clock->advanceMs(100);
        runScheduled(false);
        QCOMPARE(published.size(), 2);
        QCOMPARE(listed(), (QStringList{"Three -40", "Two -50", "One -60"}));
    }

    void automaticStopAndRestart()
    {
        scanner().start();
        discovery->hear("AA:00:00:00:00:01", "Watch", -70);
        // A copy, because the list is cleared below and this outdated stop is run by hand later
        // on.
        const Pending firstStop = scheduled.first();
        QCOMPARE(firstStop.ms, 8000);
        scheduled.clear();

        scanner().start(); // over again: list cleared, a new 8-second stop
        QVERIFY(scanner().devices().isEmpty());
        QCOMPARE(scheduled.size(), 1);
        // A stop belongs to the scan that scheduled it. If the old one still worked, a restarted
        // scan would end before its own 8 seconds were over.
        firstStop.action(); // the old stop is void
        QCOMPARE(scanner().state(), BluetoothScanner::State::scanning);
        discovery->hear("AA:00:00:00:00:02", "Pad", -55);

        runScheduled(true);
        QCOMPARE(scanner().state(), BluetoothScanner::State::idle);
        QVERIFY(discovery->stops >= 1);
        discovery->hear("AA:00:00:00:00:03", "Late", -20); // after the stop: ignored
        QCOMPARE(listed(), QStringList{"Pad -55"});       // the list survives the stop
    }

    void stopPublishesWhatWasHeardAndIgnoresTheRest()
    {
        scanner().stop(); // before any scan: nothing happens
        QCOMPARE(scanner().state(), BluetoothScanner::State::idle);
        // Still null, so stop() on an idle scanner does not even create a discovery.
        QVERIFY(!discovery);

        scanner().start();
        discovery->hear("AA:00:00:00:00:01", "One", -60);
        discovery->hear("AA:00:00:00:00:02", "Two", -50); // held for the next publish
        scanner().stop();
        QCOMPARE(listed(), (QStringList{"Two -50", "One -60"}));
        discovery->hear("AA:00:00:00:00:03", "Three", -40);
        // The publish held back for Two and then the automatic stop both come after the scan has
        // ended; neither may change the list or the state.
        runScheduled(false);
        runScheduled(true);
        QCOMPARE(listed(), (QStringList{"Two -50", "One -60"}));
        QCOMPARE(scanner().state(), BluetoothScanner::State::idle);
    }

    void adapterStates_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("afterStart");
        using A = BluetoothDiscovery::Availability;
        using S = BluetoothScanner::State;
        QTest::newRow("no adapter") << int(A::unsupported) << int(S::unsupported);
        QTest::newRow("powered off") << int(A::poweredOff) << int(S::poweredOff);
        QTest::newRow("policy denial") << int(A::unauthorized) << int(S::unauthorized);
        // An unknown adapter is not a failure: the scanner shows scanning and waits for a report,
        // though the discovery has not been started.
        QTest::newRow("not known yet") << int(A::unknown) << int(S::scanning);
    }
    void adapterStates()
    {
        QFETCH(int, initial);
        QFETCH(int, afterStart);
        // The fetched local hides the member of the same name, hence this->. It must be set before
        // start(), where the factory reads it.
        this->initial = BluetoothDiscovery::Availability(initial);
        scanner().start();
        QCOMPARE(int(scanner().state()), afterStart);
        QCOMPARE(discovery->starts, 0);
        runScheduled(true); // the automatic stop leaves a failure state as it is
        QCOMPARE(int(scanner().state()),
                 afterStart == int(BluetoothScanner::State::scanning) ? int(BluetoothScanner::State::idle) : afterStart);
        // Switching Bluetooth on later does not start scanning by itself.
        discovery->report(BluetoothDiscovery::Availability::poweredOn);
        QCOMPARE(discovery->starts, 0);
    }

    void poweredOnWhileScanningBeginsTheScan()
    {
        // With the adapter unknown, start() only notes the wish to scan; the later poweredOn
        // report begins it, and poweredOff ends it with a failure state.
        initial = BluetoothDiscovery::Availability::unknown;
        scanner().start();
        QCOMPARE(discovery->starts, 0);
        discovery->report(BluetoothDiscovery::Availability::poweredOn);
        QCOMPARE(discovery->starts, 1);
        discovery->report(BluetoothDiscovery::Availability::poweredOff);
        QCOMPARE(scanner().state(), BluetoothScanner::State::poweredOff);
    }

    void discoveryErrors_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("availability");
        using A = BluetoothDiscovery::Availability;
        using E = QBluetoothDeviceDiscoveryAgent;
        QTest::newRow("powered off") << int(E::PoweredOffError) << "" << int(A::poweredOff);
        QTest::newRow("no adapter") << int(E::InvalidBluetoothAdapterError) << "" << int(A::unsupported);
        QTest::newRow("missing permission") << int(E::MissingPermissionsError) << "" << int(A::unauthorized);
        // The last three rows share one error code, so only the text can tell a refusal from
        // ordinary I/O trouble, which stays unknown.
        QTest::newRow("BlueZ policy denial")
            << int(E::InputOutputError) << "org.bluez.Error.NotAuthorized: Operation Not Authorized" << int(A::unauthorized);
        QTest::newRow("bus access denied")
            << int(E::InputOutputError) << "org.freedesktop.DBus.Error.AccessDenied" << int(A::unauthorized);
        QTest::newRow("other I/O trouble") << int(E::InputOutputError) << "Input/output error" << int(A::unknown);
    }
    void discoveryErrors()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QTEST(int(QtBluetoothDiscovery::availabilityOfError(error, text)), "availability");
    }

    void namesShownAsPlainText_data()
    {
        QTest::addColumn<QString>("advertised");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Kitchen Speaker" << "Kitchen Speaker";
        QTest::newRow("right-to-left override") << QString::fromUtf8("\u202Eevil.exe") << "evil.exe";
        // Invisible direction marks vanish without leaving a gap, while line breaks and control
        // characters become a blank, as the next rows show.
        QTest::newRow("isolates and marks") << QString::fromUtf8("a\u2067b\u2069\u200Fc") << "abc";
        QTest::newRow("line breaks and tabs") << "Buds\nPro\t2" << "Buds Pro 2";
        // The two control characters in a row give a single blank. The printable rest of the
        // escape sequence, "[31m", stays as text.
        QTest::newRow("other controls") << QString::fromUtf8("X\x01\x1b[31mY") << "X [31mY";
        // An empty result matters to the scanner too: a device whose name shrinks to nothing is
        // left out of the list.
        QTest::newRow("zero-width only") << QString::fromUtf8("\u200B\uFEFF") << "";
        QTest::newRow("right-to-left text itself stays") << QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD") << QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD");
    }
    void namesShownAsPlainText()
    {
        QFETCH(QString, advertised);
        QTEST(BluetoothScanner::displayName(advertised), "shown");
    }
};

BRINMOOR_TEST_MAIN(TestBluetoothScanner)
#include "tst_bluetooth_scanner.moc"
