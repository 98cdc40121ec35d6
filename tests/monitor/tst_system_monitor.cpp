/*
 * Runs SystemMonitor on a fake system tree, with injected readers for addresses, battery estimate
 * and disk state, and with a clock the tests move by hand. A test changes the tree, advances the
 * clock and ticks; the sample is then read on a worker thread and published on the main thread
 * through statsChanged. Rates and cached readings depend on the clock, so it has to move before
 * the tick. The sources must be installed before a sample starts and may go only when the reader
 * pool is idle, an order that init() and cleanup() keep.
 */
#include "FakeClock.h"
#include "FakeServices.h"
#include "QmlHarness.h"
#include "SystemFixture.h"
#include "TestMain.h"

#include "monitor/SystemMonitor.h"
#include "platform/ThreadHandOff.h"
#include "platform/UserDefaults.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <atomic>

namespace {

// Free memory is fixed at 1 kB so that a result based on it instead of the available figure would
// stand out. Swap in use is always 1000 - 400 = 600 kB.
QByteArray meminfoText(qint64 totalKb, qint64 availableKb)
{
    return "MemTotal: " + QByteArray::number(totalKb) + " kB\nMemFree: 1 kB\nMemAvailable: "
         + QByteArray::number(availableKb) + " kB\nSwapTotal: 1000 kB\nSwapFree: 400 kB\n";
}

} // namespace

class TestSystemMonitor : public QObject
{
    Q_OBJECT

    std::unique_ptr<SystemFixture> fx;
    std::unique_ptr<FakeClock> clock;
    // Not owned: the service holder gets the object in init() and drops it in cleanup(), so this
    // is valid only during a test.
    LinuxSystemSources *sources = nullptr;
    // Guards `links`, which the tests replace on the main thread while a worker may be copying it.
    QMutex mutex;
    QList<InterfaceReading> links;
    // Atomic because workers count up while the main thread polls it.
    std::atomic<int> estimateCalls{0};
    // While set, the estimate reader blocks on it until released. It has to be set before the
    // sample starts, and cleared before the semaphore leaves scope.
    QSemaphore *estimateGate = nullptr;

    void setLinks(const QList<InterfaceReading> &list)
    {
        QMutexLocker lock(&mutex);
        links = list;
    }
    // A null `ip` gives a link that is up and running but has no address, which keeps it from
    // being chosen as the active interface.
    static InterfaceReading link(const QString &name, const char *ip)
    {
        InterfaceReading r;
        r.name = name;
        r.up = r.running = true;
        if (ip)
            r.ipv4 = QString::fromLatin1(ip);
        return r;
    }
    // Looks the instance up on each call because init() and cleanup() reset the shared one.
    SystemMonitor &monitor() { return SystemMonitor::shared(); }
    // Runs one sample (start() the first time) and waits for it to be published.
    void sampleOnce(bool first = false)
    {
        // The spy is attached before the sample is started, so the signal cannot slip by unseen.
        QSignalSpy spy(&monitor(), &SystemMonitor::statsChanged);
        if (first)
            monitor().start();
        else
            monitor().tick();
        // wait() runs the event loop, which the worker's result needs to reach the main thread. A
        // failed check here leaves only this helper; the calling test carries on.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
    }
    void advanceAndSample(int seconds = 2)
    {
        clock->advance(seconds);
        sampleOnce();
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        TestSandbox::current()->reset();
        // Texts such as "1:30 left" are compared word for word, so the language has to be fixed.
        UserDefaults::standard().setValue("app.language", "en");
        clock = std::make_unique<FakeClock>();
        fx = std::make_unique<SystemFixture>();
        // These are running totals since boot: 200 busy and 800 idle. They are the baseline that a
        // later reading is compared with.
        fx->procStat("cpu 100 0 100 800 0 0 0 0 0 0");
        fx->meminfo(meminfoText(16000000, 12000000));
        fx->netInterface("eth0", 1000, 1000);
        fx->netInterface("wlan0", 0, 0, SystemFixture::Wireless);
        fx->hwmon("hwmon0", "coretemp", {{50000, "Package id 0"}});
        fx->powerSupply("BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "64"}, {"status", "Discharging"}});
        setLinks({link("eth0", "192.168.1.20"), link("wlan0", nullptr)});
        estimateCalls = 0;
        auto backend = std::make_unique<LinuxSystemSources>(fx->root());
        // Called from a worker, so it returns a copy made under the lock.
        backend->setAddressReader([this] {
            QMutexLocker lock(&mutex);
            return links;
        });
        backend->setEstimateReader([this] {
            // Counted before blocking, so a test can wait for the count to learn that the worker
            // has arrived and is hanging.
            ++estimateCalls;
            if (estimateGate)
                estimateGate->acquire();
            return std::optional<BatteryEstimate>(BatteryEstimate{"discharging", 5400});
        });
        backend->setSmartReader([] { return std::optional<QString>("Verified"); });
        // Taken before the move, after which `backend` is null.
        sources = backend.get();
        Service<SystemSources>::set(std::move(backend));
        // Done once the new sources are in place, so that the next call to shared() starts with no
        // readings from an earlier test.
        SystemMonitor::resetShared();
        monitor().setProcessSnapshotGap(0);
    }

    void cleanup()
    {
        // The monitor goes first so that it starts no further reads; after that the pool can drain
        // and stay empty.
        SystemMonitor::resetShared();
        // No reader may still be using the fixture's sources when they go.
        ThreadHandOff::waitForDone(SystemMonitor::readerPool());
        Service<SystemSources>::set(nullptr);
        clock.reset();
    }

    void firstSampleAtOnceThenEveryTick()
    {
        QVERIFY(!monitor().isRunning());
        sampleOnce(true);
        QVERIFY(monitor().isRunning());
        const SystemStats &s = monitor().stats();
        // Load and rates are differences between two readings, so the first sample can only report
        // 0.
        QCOMPARE(s.cpuUsage, 0.0);
        QCOMPARE(s.networkDown, 0.0);
        // The file counts in kB and the stats in bytes. Used memory is total less available:
        // 16000000 - 12000000 = 4000000 kB.
        QCOMPARE(s.memoryTotal, qint64(16000000) * 1024);
        QCOMPARE(s.memoryUsed, qint64(4000000) * 1024);
        QVERIFY(s.diskTotal > 0);
        QCOMPARE(s.batteryLevel, std::optional<double>(0.64));
        QVERIFY(!s.batteryCharging);
        // The estimate of 5400 seconds is 1 hour 30 minutes.
        QCOMPARE(s.batteryTimeRemaining, std::optional<QString>("1:30 left"));
        QVERIFY(s.temperatures);
        QCOMPARE(s.temperatures->cpu, std::optional<double>(50));
        QCOMPARE(s.networkInterface, std::optional<QString>("eth0"));
        QCOMPARE(s.networkLocalIP, std::optional<QString>("192.168.1.20"));
        QCOMPARE(monitor().sparkline().size(), 1);

        // A second start neither samples nor adds a timer.
        QSignalSpy spy(&monitor(), &SystemMonitor::statsChanged);
        monitor().start();
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
        const QList<QTimer *> timers = monitor().findChildren<QTimer *>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.first()->isActive());
        QCOMPARE(timers.first()->interval(), 2000);

        // One tick 2 s later: load and rates over those 2 s.
        fx->procStat("cpu 120 10 110 810 0 0 0 0 0 0");
        // Received bytes grow by 4000 and sent bytes by 2000, which over 2 s makes 2000 and 1000
        // per second. The sparkline stores their sum, 3000.
        fx->setCounters("eth0", 5000, 3000);
        advanceAndSample();
        const SystemStats &t = monitor().stats();
        QCOMPARE(t.cpuUsage, 0.8);
        QCOMPARE(t.networkDown, 2000.0);
        QCOMPARE(t.networkUp, 1000.0);
        QCOMPARE(t.networkSessionDown, qint64(4000));
        QCOMPARE(t.networkPeakUp, 1000.0);
        QVERIFY(t.networkConnected);
        QCOMPARE(t.networkInterfaceType, std::optional<QString>("Ethernet"));
        QCOMPARE(monitor().sparkline().last().network, 3000.0);
        QCOMPARE(monitor().sparkline().last().cpu, 0.8);
    }

    void realTimerDrivesSamples()
    {
        // Set before start() so that even the first interval is short. The clock stands still
        // here; only the number of samples matters.
        monitor().setTimerInterval(10);
        QSignalSpy spy(&monitor(), &SystemMonitor::statsChanged);
        monitor().start();
        QTRY_VERIFY(spy.count() >= 3);
    }

    void cachedReadersKeepTheirPace()
    {
        sampleOnce(true); // t = 0: everything read
        QCOMPARE(estimateCalls.load(), 1);
        // Changed right after the first reading, so the sample that first shows 60 tells when the
        // sensors were read again.
        fx->hwmon("hwmon0", "coretemp", {{60000, "Package id 0"}});
        QList<double> seen;
        for (int t = 2; t <= 32; t += 2) {
            advanceAndSample();
            seen << monitor().stats().temperatures->cpu.value();
            if (t == 30)
                QCOMPARE(estimateCalls.load(), 1); // 30 s is not more than 30 s
        }
        QCOMPARE(estimateCalls.load(), 2); // read again at 32 s
        // More than 4 s: the new reading shows at 6 s, not at 2 or 4.
        QCOMPARE(seen.mid(0, 3), (QList<double>{50, 50, 60}));
    }

    // The thermal state is read with the temperatures and kept between their readings.
    void thermalStateFollowsTheTemperatures()
    {
        // 97 degrees lies between the passive trip at 95 and the critical one at 105, which gives
        // state 2.
        fx->thermalZone(0, "x86_pkg_temp", 97000);
        fx->thermalTrips(0, {{"passive", 95000}, {"critical", 105000}});
        sampleOnce(true);
        QCOMPARE(monitor().stats().thermalState, 2);
        fx->thermalZone(0, "x86_pkg_temp", 40000);
        advanceAndSample(); // 2 s: the temperatures are not read again yet
        QCOMPARE(monitor().stats().thermalState, 2);
        // Now 6 s have passed since the first reading, more than the 4 s for which temperatures
        // are kept.
        advanceAndSample(4);
        QCOMPARE(monitor().stats().thermalState, 0);
    }

    void noSensorsAndNoMemory()
    {
        QDir(fx->path("sys/class/hwmon")).removeRecursively();
        fx->meminfo("");
        sampleOnce(true);
        // Without sensors the whole temperature set is absent, while the sparkline, which needs a
        // number, stores 0. With a memory total of 0 the fraction must also be 0 and not the
        // result of a division by zero.
        QVERIFY(!monitor().stats().temperatures);
        QCOMPARE(monitor().sparkline().last().temp, 0.0);
        QCOMPARE(monitor().sparkline().last().memory, 0.0);
        QCOMPARE(monitor().stats().memoryTotal, qint64(0));
    }

    void sparklineKeepsForty()
    {
        sampleOnce(true);
        // With the first sample this makes 41 points, one more than is kept. Used memory is i * 10
        // of 1000, so each point's value shows which sample it came from.
        for (int i = 1; i <= 40; ++i) {
            fx->meminfo(meminfoText(1000, 1000 - i * 10)); // memory fraction i/100
            advanceAndSample();
        }
        const QList<SparkPoint> &points = monitor().sparkline();
        QCOMPARE(points.size(), 40);
        QCOMPARE(points.first().memory, 0.01); // the very first point was dropped
        QCOMPARE(points.last().memory, 0.40);
        QCOMPARE(monitor().property("sparkline").toList().size(), 40);
    }

    void totalsRestartAfterDropOut()
    {
        sampleOnce(true);
        // Two steps of 2000 bytes, each over 2 s: the session total reaches 4000 and the peak 1000
        // per second.
        fx->setCounters("eth0", 3000, 1000);
        advanceAndSample();
        fx->setCounters("eth0", 5000, 1000);
        advanceAndSample();
        QCOMPARE(monitor().stats().networkSessionDown, qint64(4000));
        QCOMPARE(monitor().stats().networkPeakDown, 1000.0);

        setLinks({link("wlan0", "192.168.1.21")}); // eth0 drops out for one sample
        advanceAndSample();
        QCOMPARE(monitor().stats().networkInterface, std::optional<QString>("wlan0"));
        QCOMPARE(monitor().stats().networkInterfaceType, std::optional<QString>("Wi-Fi"));

        setLinks({link("eth0", "192.168.1.20"), link("wlan0", "192.168.1.21")});
        // The counter went on while the link was away. Kept totals would now show 8000; instead,
        // 9000 becomes the new baseline and both total and peak start at 0.
        fx->setCounters("eth0", 9000, 1000);
        advanceAndSample();
        const SystemStats &s = monitor().stats();
        QCOMPARE(s.networkInterfaces.size(), 2);
        QCOMPARE(s.networkInterfaces[0].name, QStringLiteral("eth0"));
        QCOMPARE(s.networkInterfaces[0].sessionDown, qint64(0));
        QCOMPARE(s.networkInterfaces[0].peakDown, 0.0);

        // Only the 400 bytes since the return count.
        fx->setCounters("eth0", 9400, 1000);
        advanceAndSample();
        QCOMPARE(monitor().stats().networkSessionDown, qint64(400));
    }

    void noActiveInterface()
    {
        sampleOnce(true);
        setLinks({});
        // The counters jump although no link is active, so any use of them would show up as a rate
        // or total above 0.
        fx->setCounters("eth0", 9000, 9000);
        advanceAndSample();
        const SystemStats &s = monitor().stats();
        QVERIFY(!s.networkConnected);
        QVERIFY(!s.networkInterface && !s.networkInterfaceType && !s.networkLocalIP);
        QCOMPARE(s.networkDown + s.networkUp + s.networkPeakDown + s.networkPeakUp, 0.0);
        QCOMPARE(s.networkSessionDown + s.networkSessionUp, qint64(0));
        QVERIFY(s.networkInterfaces.isEmpty());
        QCOMPARE(monitor().sparkline().last().network, 0.0);
        QVERIFY(!s.vpnActive);
    }

    void slowSourceDoesNotStallTheGui()
    {
        QSemaphore gate;
        estimateGate = &gate;
        QSignalSpy spy(&monitor(), &SystemMonitor::statsChanged);
        monitor().start();
        QTRY_COMPARE(estimateCalls.load(), 1); // the read hangs on the worker
        QVERIFY(monitor().isSampling());
        // The main thread keeps turning: events run, ticks pass without piling up.
        bool ran = false;
        QTimer::singleShot(0, this, [&] { ran = true; });
        QTRY_VERIFY(ran);
        // 40 s is past the 30 s for which an estimate is kept, so a tick that was queued instead
        // of skipped would raise the count of estimate calls to 2.
        clock->advance(40);
        monitor().tick();
        monitor().tick();
        QCOMPARE(spy.count(), 0);
        gate.release();
        QVERIFY(spy.wait(5000));
        // Leaves time for a second, unwanted sample to be published before the count is checked.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(estimateCalls.load(), 1);
        estimateGate = nullptr;
    }

    void hungSampleIsGivenUp()
    {
        QSemaphore gate;
        estimateGate = &gate;
        // The 80 ms wait below outlasts this limit, so the next tick may treat the hanging sample
        // as lost.
        monitor().setStaleSampleTimeout(50);
        QSignalSpy spy(&monitor(), &SystemMonitor::statsChanged);
        monitor().start();
        QTRY_COMPARE(estimateCalls.load(), 1);
        fx->procStat("cpu 120 10 110 810 0 0 0 0 0 0");
        QTest::qWait(80);
        clock->advance(2);
        // The gate is still shut, so this sample can finish only if it does not enter the estimate
        // reader again.
        monitor().tick(); // the first read still hangs: a new sample goes ahead
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        // Had the hanging sample left its CPU reading behind as a baseline, this would be 0.8.
        QCOMPARE(monitor().stats().cpuUsage, 0.0); // the first load reading of this monitor
        gate.release();
        // Draining the pool makes sure the late read has finished; the wait after it lets its
        // result arrive on the main thread, where it must be ignored.
        ThreadHandOff::waitForDone(SystemMonitor::readerPool());
        QTest::qWait(50);
        QCOMPARE(spy.count(), 1); // the late result was dropped
        QCOMPARE(monitor().sparkline().size(), 1);
        estimateGate = nullptr;
    }

    void detailsOffTheMainThreadLastFinisherWins()
    {
        // Health is full capacity against design capacity: 45 / 50 = 90 percent.
        fx->powerSupply("BAT0", {{"type", "Battery"}, {"capacity", "64"}, {"energy_full", "45000000"},
                                 {"energy_full_design", "50000000"}, {"cycle_count", "312"}});
        // 266640 s are 3 days (259200 s) and 7440 s, which is 2 hours 4 minutes.
        fx->file("proc/uptime", "266640.52 1000.00\n");
        fx->file("proc/loadavg", "0.52 0.58 0.59 1/123 4567\n");
        // The process name contains a space, so it has to be taken from between the brackets;
        // splitting the line at spaces would break it.
        fx->file("proc/812/stat", "812 (my app) S 1 1 1 0 -1 0 0 0 0 0 10 5 0 0 20 0 1 0 100 100 256 0\n");

        QSemaphore first;
        std::atomic<int> calls{0};
        std::atomic<bool> onMainThread{false};
        QThread *main = QThread::currentThread();
        // Replaces the reader from init() and captures locals by reference, so both refreshes must
        // have finished before the test returns. Waiting for two signals ensures that.
        sources->setSmartReader([&]() -> std::optional<QString> {
            if (QThread::currentThread() == main)
                onMainThread = true;
            // The first call waits and the second returns at once, so the older refresh finishes
            // last.
            if (++calls == 1) {
                first.acquire();
                return QStringLiteral("Verified");
            }
            return QStringLiteral("Failing");
        });
        QSignalSpy spy(&monitor(), &SystemMonitor::detailsChanged);
        monitor().refreshDetails();
        // Only when the first refresh is inside the reader may the second start; otherwise the
        // call numbers might not match the refreshes.
        QTRY_COMPARE(calls.load(), 1);
        monitor().refreshDetails();
        QVERIFY(spy.wait(5000));
        QCOMPARE(monitor().details().smartStatus, std::optional<QString>("Failing"));
        // The older refresh now completes and replaces "Failing", since results are taken in the
        // order they finish, not the order of the requests.
        first.release();
        QTRY_COMPARE(spy.count(), 2);
        QVERIFY(!onMainThread);

        const MenuDetails &d = monitor().details();
        QCOMPARE(d.smartStatus, std::optional<QString>("Verified")); // finished last
        QCOMPARE(d.batteryHealthPercent, std::optional<int>(90));
        QCOMPARE(d.batteryCycleCount, std::optional<int>(312));
        QCOMPARE(d.swapUsedBytes, std::optional<qint64>(600 * 1024));
        QCOMPARE(d.uptimeText, std::optional<QString>("Up 3 days, 2:04"));
        QCOMPARE(d.loadAverage, std::optional<QString>("0.52 0.58 0.59"));
        QCOMPARE(d.topProcesses.size(), 1);
        QCOMPARE(d.topProcesses[0].name, QStringLiteral("my app"));
        QCOMPARE(d.topProcesses[0].pid, std::optional<qint32>(812));
    }

    void publishedToQml()
    {
        sampleOnce(true);
        const QVariant stats = monitor().property("stats");
        QVERIFY(stats.isValid());
        const SystemStats s = stats.value<SystemStats>();
        QCOMPARE(s.memoryTotal, monitor().stats().memoryTotal);
        // The level is handed to QML as a QVariant. An invalid one, as in empty stats, appears
        // there as undefined.
        QCOMPARE(s.batteryLevelValue().toDouble(), 0.64);
        QVERIFY(!SystemStats().batteryLevelValue().isValid());
        QCOMPARE(s.networkInterfacesList().first().value<NetworkInterfaceUsage>().kindRaw(), QStringLiteral("ethernet"));

        // What a screen binds to, with absent readings as undefined.
        fx->procStat("cpu 120 10 110 810 0 0 0 0 0 0");
        // A second sample is needed for a load other than 0; it also makes the sparkline two
        // points long, as checked below.
        advanceAndSample();
        QmlHarness qml;
        QQuickItem *item = qml.createFromSource(R"(
            import QtQuick
            import Brinmoor
            Item {
                readonly property var stats: SystemMonitor.stats
                property real cpu: stats.cpuUsage
                property real battery: stats.batteryLevel === undefined ? -1 : stats.batteryLevel
                property real cpuTemp: stats.temperatures ? stats.temperatures.cpu : -1
                property bool gpuAbsent: stats.temperatures.gpu === undefined
                property string kind: stats.networkInterfaces.length ? stats.networkInterfaces[0].kind : ""
                property int points: SystemMonitor.sparkline.length
                property real lastCpu: SystemMonitor.sparkline[SystemMonitor.sparkline.length - 1].cpu
                property bool noDetails: SystemMonitor.details.uptimeText === undefined
                    && SystemMonitor.details.topProcesses.length === 0
            })");
        QVERIFY2(item, qPrintable(qml.report()));
        QCOMPARE(item->property("cpu").toDouble(), 0.8);
        QCOMPARE(item->property("battery").toDouble(), 0.64);
        QCOMPARE(item->property("cpuTemp").toDouble(), 50.0);
        QVERIFY(item->property("gpuAbsent").toBool());
        QCOMPARE(item->property("kind").toString(), QStringLiteral("ethernet"));
        QCOMPARE(item->property("points").toInt(), 2);
        QCOMPARE(item->property("lastCpu").toDouble(), 0.8);
        // No refresh was requested in this test, so the details still have no uptime and an empty
        // process list.
        QVERIFY(item->property("noDetails").toBool());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

BRINMOOR_TEST_MAIN(TestSystemMonitor)
#include "tst_system_monitor.moc"
