/*
 * Checks the monitor detail panel at three depths: the plain rules that turn a sample into texts,
 * levels and a gauge, the view model fed with hand-made samples, and the loaded QML view or real
 * panel window. Most view model cases build a fake set of services, set the monitor, pass in a
 * sample and compare what the model or view then gives. Volume readings stay pending until a case
 * finishes them, so what shows before and after a reading can be told apart. Settings and the
 * shared system monitor are process-wide state, which is why settings are reset before a case and
 * one case renews the monitor.
 */
#include "FakeServices.h"
#include "FakeVolumeSource.h"
#include "GermanScreenCheck.h"
#include "MenuBarFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "SystemFixture.h"
#include "TestMain.h"

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "menubar/detail/MonitorDetailRules.h"
#include "menubar/detail/MonitorDetailViewModel.h"
#include "monitor/SystemMonitor.h"
#include "platform/DesktopCompositor.h"
#include "platform/FanSource.h"
#include "platform/ProcessControl.h"
#include "platform/SystemPower.h"
#include "platform/SystemSources.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using MonitorDetailState::Monitor;
namespace R = MonitorDetailRules;

namespace {

// Searches depth first through childItems(), the visual tree, testing an item before its children,
// so the first match in that order wins. It gives nullptr when the name is absent. The root must
// not be null, since it is read at once.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The detail panel's services, with the volume list and the server scan held by the test.
struct DetailServices
{
    // The callbacks capture this, so the fake must outlive the view model and stay at its address.
    // That is why the cases declare the fake before the view model: locals are destroyed in
    // reverse order. Two view models built from one fake share its counters.
    MonitorDetailViewModel::Services services()
    {
        MonitorDetailViewModel::Services s;
        s.startMonitoring = [this] { ++monitoringStarts; };
        // Hands out a future that stays pending. The promise is shared because QPromise cannot be
        // copied, and the list must keep it alive: destroying an unfinished QPromise cancels its
        // future. The size of volumeReads is therefore the number of readings requested so far.
        s.volumes = [this] {
            auto p = std::make_shared<QPromise<QList<VolumeInfo>>>();
            p->start();
            volumeReads.append(p);
            return p->future();
        };
        s.startServers = [this] { ++serverStarts; };
        s.stopServers = [this] { ++serverStops; };
        s.stopBluetooth = [this] { ++bluetoothStops; };
        // A fixed count keeps the legend independent of the host machine; the CPU legend case
        // expects it back as "Cores=8".
        s.processorCount = [] { return 8; };
        return s;
    }
    // Completes one reading, where index is the order of the requests and 0 is the first. That
    // request must already have been made, and each should be finished once. The result goes in
    // before finish(), because a finished promise takes no more results.
    void finishVolumes(int index, const QList<VolumeInfo> &volumes)
    {
        volumeReads.at(index)->addResult(volumes);
        volumeReads.at(index)->finish();
    }
    QList<std::shared_ptr<QPromise<QList<VolumeInfo>>>> volumeReads;
    int monitoringStarts = 0, serverStarts = 0, serverStops = 0, bluetoothStops = 0;
};

// An empty optional stands for a reading that is not there, which is how the cases reach the
// fallbacks: readings({}, 64.5) has a hottest value but no CPU value. The sensor count is 1 in
// either case.
TemperatureReadings readings(std::optional<double> cpu, std::optional<double> hottest)
{
    TemperatureReadings t;
    t.cpu = cpu;
    t.hottest = hottest;
    t.sensorCount = 1;
    return t;
}

} // namespace

// The monitor detail panel: which sections each monitor has, the shared level rules,
// the gauge and legend per monitor, the volume list read off the main thread, and the
// panel window beside the pop-up.
class TestMonitorDetail : public QObject
{
    Q_OBJECT

    SystemFixture m_machine;

private Q_SLOTS:
    // Runs once before the cases. The general fakes go in first, and the compositor and machine
    // name are set after them so that these particular ones are in force.
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        useEmptyMachine(m_machine);
        Service<DesktopCompositor>::set(std::make_unique<FixedDesktopCompositor>(false));
        auto machine = std::make_unique<FixedMachineName>();
        // Has to be set before the object is moved into the service on the next line.
        machine->processor = QStringLiteral("Test CPU");
        Service<MachineName>::set(std::move(machine));
    }
    // Qt Test calls this before each test function and again before each data row, so settings
    // changed by one row do not reach the next. English is set because the expected texts, such as
    // "current load", are English.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // The sections per monitor, and what of them the loaded view shows.
    void sectionsPerMonitor_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<bool>("hero");
        QTest::addColumn<bool>("sparkline");
        QTest::addColumn<bool>("explanation");
        QTest::newRow("storage") << "storage" << QStringList{"header", "hero", "grid", "explanation", "processes"}
                                 << true << false << true;
        QTest::newRow("memory") << "memory" << QStringList{"header", "hero", "grid", "explanation", "processes"}
                                << true << false << true;
        QTest::newRow("cpu") << "cpu"
                             << QStringList{"header", "hero", "cpuSparkline", "grid", "explanation", "processes"}
                             << true << true << true;
        QTest::newRow("battery") << "battery" << QStringList{"header", "hero", "grid", "explanation", "devices"}
                                 << true << false << true;
        // Network is the odd one out: its single section replaces the gauge, the grid and the
        // explanation, so the three flags are false.
        QTest::newRow("network") << "network" << QStringList{"header", "network"} << false << false << false;
        QTest::newRow("sensors") << "sensors"
                                 << QStringList{"header", "hero", "grid", "vitals", "fans", "explanation", "processes"}
                                 << true << false << true;
    }
    // Compares the model's section list first and then the visible items of the view built from
    // it, so a mismatch between the two shows up as well as a wrong list.
    void sectionsPerMonitor()
    {
        QFETCH(QString, monitor);
        QFETCH(QStringList, sections);
        QFETCH(bool, hero);
        QFETCH(bool, sparkline);
        QFETCH(bool, explanation);
        DetailServices fake;
        MonitorDetailViewModel vm(fake.services());
        vm.setMonitorRaw(monitor);
        QCOMPARE(vm.sections(), sections);
        QmlHarness qml;
        // Loading the view is what makes the model appear. This case never calls appear() itself,
        // yet expects one monitoring start further down.
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        // The items are looked up by name and dereferenced even where they should not show, so the
        // view has to keep hidden sections as invisible items. isVisible() also takes the parents
        // into account, so a hidden parent counts as hidden.
        QCOMPARE(namedItem(root, "heroRow")->isVisible(), hero);
        QCOMPARE(namedItem(root, "cpuSparkline")->isVisible(), sparkline);
        QCOMPARE(namedItem(root, "healthExplanation")->isVisible(), explanation);
        QCOMPARE(namedItem(root, "volumeMenu")->isVisible(), monitor == QLatin1String("storage"));
        QCOMPARE(namedItem(root, "detailTitle")->property("text").toString(),
                 MonitorDetailState::title(*MonitorDetailState::fromRawValue(monitor)));
        // Appearing sets the process order afresh and starts the server scan for the
        // network only; going away stops it and any Bluetooth scan.
        QCOMPARE(fake.monitoringStarts, 1);
        QCOMPARE(vm.processSort(), monitor == QLatin1String("memory") ? QStringLiteral("memory") : QStringLiteral("cpu"));
        QCOMPARE(fake.serverStarts, monitor == QLatin1String("network") ? 1 : 0);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // Deleting the view stands for the panel going away. The counters are read after it, and
        // the view must go while the model and the fake still exist.
        delete root;
        // Expected once for each monitor, including those that never started a server scan: the
        // stop calls do not depend on what was started.
        QCOMPARE(fake.serverStops, 1);
        QCOMPARE(fake.bluetoothStops, 1);
    }

    // The rows sit on and beside the limits, which are inclusive: 0.88 is already low while 0.879
    // is good, and 0.5 is busy while 0.499 is good. Thermal values outside the known states, such
    // as 7 and -1, read as nominal.
    void levels_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("storage 0.95 critical") << "storage" << 0.95 << "md.health.critical";
        QTest::newRow("storage 0.88 low") << "storage" << 0.88 << "md.health.low";
        QTest::newRow("storage just under 0.88") << "storage" << 0.879 << "md.health.good";
        // The negative value is this table's own mark for "no total"; levels() then leaves the
        // disk figures at their defaults.
        QTest::newRow("storage without a total") << "storage" << -1.0 << "md.health.good";
        QTest::newRow("cpu 0.5 busy") << "cpu" << 0.5 << "md.cpu.busy";
        QTest::newRow("cpu 0.8 high") << "cpu" << 0.8 << "md.cpu.high";
        QTest::newRow("cpu 0.499 good") << "cpu" << 0.499 << "md.cpu.good";
        QTest::newRow("thermal 2") << "thermal" << 2.0 << "md.thermal.serious";
        QTest::newRow("thermal 7 is nominal") << "thermal" << 7.0 << "md.thermal.nominal";
        QTest::newRow("thermal -1 is nominal") << "thermal" << -1.0 << "md.thermal.nominal";
    }
    void levels()
    {
        QFETCH(QString, rule);
        QFETCH(double, value);
        QFETCH(QString, key);
        if (rule == QLatin1String("storage")) {
            SystemStats s;
            if (value >= 0) {
                s.diskTotal = 1000;
                // Turns the used share into free bytes of 1000: 0.88 gives 880 used and 120 free.
                // Rounding matters because a product landing just below a whole number would
                // otherwise be cut down and move a row off its limit.
                s.diskFree = 1000 - qint64(std::llround(value * 1000));
            }
            QCOMPARE(R::storageLevelKey(std::nullopt, s), key);
            // The chosen volume counts before the sample's figures.
            const VolumeInfo v = volume("Data", 1000, s.diskFree);
            // The same figures now come from the volume with an empty sample, so the expected
            // level can only be reached through the volume. For the row without a total neither
            // source has figures, and the level must still be good.
            QCOMPARE(R::storageLevelKey(value >= 0 ? std::optional<VolumeInfo>(v) : std::nullopt, SystemStats()),
                     key);
        } else if (rule == QLatin1String("cpu")) {
            QCOMPARE(R::cpuLevelKey(value), key);
        } else {
            // The column is a double shared by the three rules; the thermal rows hold whole
            // numbers, so the conversion loses nothing.
            QCOMPARE(R::thermalStateKey(int(value)), key);
        }
    }

    void loadAndTemperatureTexts()
    {
        // The text is the first of the blank-separated figures, with leading blanks skipped. An
        // empty string and a missing one both give no value rather than an empty text.
        QCOMPARE(R::loadAverageText(QStringLiteral("  2.10  1.95 1.80")), std::optional<QString>("2.10"));
        QCOMPARE(R::loadAverageText(QStringLiteral("1.52 1.71 1.80")), std::optional<QString>("1.52"));
        QCOMPARE(R::loadAverageText(QStringLiteral("")), std::optional<QString>());
        QCOMPARE(R::loadAverageText(std::nullopt), std::optional<QString>());
        // Halves round away from zero on both sides: 47.5 becomes 48 and -0.5 becomes -1.
        QCOMPARE(R::temperatureText(47.5), QString::fromUtf8("48°C"));
        QCOMPARE(R::temperatureText(-0.5), QString::fromUtf8("-1°C"));
    }

    void volumeChoice()
    {
        const QList<VolumeInfo> volumes{volume("Home", 1000, 500), volume("Backup", 2000, 100)};
        QCOMPARE(R::selectedVolume(volumes, "Backup")->name, QStringLiteral("Backup"));
        // An unknown name falls back to the first volume in list order, not to the largest or the
        // emptiest. With an empty list there is nothing to fall back to, so the result is empty
        // and must be checked before use.
        QCOMPARE(R::selectedVolume(volumes, "Gone")->name, QStringLiteral("Home"));
        QCOMPARE(R::selectedVolume({}, "Home"), std::optional<VolumeInfo>());
    }

    void gauge_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<QVariant>("volumeTotal"); // none: no chosen volume
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("center");
        QTest::addColumn<QString>("caption");
        SystemStats disk = sampleOf(1000, 120, 0, 0, 0);
        // The fraction comes from the sample, (1000 - 120) / 1000 = 0.88, but the caption does not
        // take its total from there: with no volume chosen it reads 0 KB.
        QTest::newRow("storage from the sample") << "storage" << disk << QVariant() << 0.88 << "88%" << "0 KB total";
        // A chosen volume wins over the sample even when its total is 0. The gauge must then give
        // 0 without dividing by that total, and must not fall back to the sample's 0.88.
        QTest::newRow("storage volume of 0 bytes") << "storage" << disk << QVariant(qint64(0)) << 0.0 << "0%"
                                                   << "0 KB total";
        QTest::newRow("memory none used") << "memory" << sampleOf(0, 0, 0, 8'000'000'000, 0) << QVariant() << 0.0
                                          << "0 KB" << "of 8 GB";
        // The percentage is cut, not rounded, so 0.999 shows as 99% and the gauge does not claim a
        // full load early.
        QTest::newRow("cpu truncates") << "cpu" << sampleOf(0, 0, 0, 0, 0.999) << QVariant() << 0.999 << "99%"
                                       << "current load";
        QTest::newRow("battery absent") << "battery" << SystemStats() << QVariant() << 0.0 << QString::fromUtf8("—")
                                        << "No battery";
        SystemStats hot;
        // The ring is capped at 1.0 while the centre text still shows the real figure, 123.4 cut
        // to 123°.
        hot.temperatures = readings(50.0, 123.4);
        QTest::newRow("sensors hot") << "sensors" << hot << QVariant() << 1.0 << QString::fromUtf8("123°") << "hottest";
        SystemStats noHottest;
        // The CPU reading of 50 does not stand in for the missing hottest one here: the ring stays
        // empty and the centre shows a dash.
        noHottest.temperatures = readings(50.0, {});
        QTest::newRow("sensors without hottest") << "sensors" << noHottest << QVariant() << 0.0
                                                 << QString::fromUtf8("—") << "hottest";
    }
    void gauge()
    {
        QFETCH(QString, monitor);
        QFETCH(SystemStats, stats);
        QFETCH(QVariant, volumeTotal);
        QFETCH(double, fraction);
        QFETCH(QString, center);
        QFETCH(QString, caption);
        std::optional<VolumeInfo> v;
        // Validity, not the number, decides whether there is a volume, since a total of 0 is a
        // case of its own.
        if (volumeTotal.isValid())
            v = volume("Data", volumeTotal.toLongLong(), 0);
        const R::Gauge g = R::gauge(*MonitorDetailState::fromRawValue(monitor), stats, v);
        // An absolute tolerance is used because the fuzzy comparison QCOMPARE makes for doubles is
        // relative and of no use around 0, which several rows expect.
        QVERIFY(qAbs(g.fraction - fraction) < 1e-9);
        QCOMPARE(g.center, center);
        QCOMPARE(g.caption, caption);
    }

    void legend_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<QStringList>("rows"); // "label=value"
        // 9 GB used of 8 GB would leave -1 GB free; the legend has to stop at 0 KB and still
        // report the used figure as sampled.
        SystemStats overfull = sampleOf(0, 0, 9'000'000'000, 8'000'000'000, 0);
        QTest::newRow("memory used above total") << "memory" << overfull
                                                 << QStringList{"Used=9 GB", "Free=0 KB", "Swap=1.5 GB"};
        SystemStats cpu = sampleOf(0, 0, 0, 0, 0.3);
        // Without a CPU reading the temperature row takes the hottest one, and 64.5 rounds up to
        // 65.
        cpu.temperatures = readings({}, 64.5);
        QTest::newRow("cpu falls back to the hottest")
            << "cpu" << cpu
            << QStringList{"Uptime=Up 3 days", "Load average=2.10", QString::fromUtf8("Temp=65°C"), "Cores=8"};
        SystemStats battery;
        battery.batteryCharging = true;
        QTest::newRow("battery without a level")
            << "battery" << battery << QStringList{"Health=91%", "Cycles=212", "Status=Charging"};
        SystemStats sensors;
        // The fallback does not work the other way round: a missing hottest reading gives a peak
        // of 0°C, not the CPU's 55.
        sensors.temperatures = readings(55.0, {});
        QTest::newRow("sensors peak without hottest")
            << "sensors" << sensors << QStringList{QString::fromUtf8("CPU / SoC=55°C"), QString::fromUtf8("Peak=0°C")};
        QTest::newRow("storage without a volume") << "storage" << SystemStats() << QStringList{};
    }
    // Fills the same details for each row, so the rows differ only in monitor and sample. The
    // model never appears here, so no volume reading is started and the storage legend stays
    // empty.
    void legend()
    {
        QFETCH(QString, monitor);
        QFETCH(SystemStats, stats);
        QFETCH(QStringList, rows);
        MenuDetails details;
        details.swapUsedBytes = 1'500'000'000;
        details.uptimeText = QStringLiteral("Up 3 days");
        details.loadAverage = QStringLiteral("2.10 1.95 1.80");
        details.batteryHealthPercent = 91;
        details.batteryCycleCount = 212;
        DetailServices fake;
        MonitorDetailViewModel vm(fake.services());
        // Attached before the monitor and the sample are set, so that it checks the row changes as
        // they happen and not just the final state.
        QAbstractItemModelTester tester(vm.legendRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.setMonitorRaw(monitor);
        vm.setSample(stats, details, {});
        QStringList got;
        for (const QVariantMap &row : vm.legendRows()->rows())
            got.append(row.value("label").toString() + "=" + row.value("value").toString());
        QCOMPARE(got, rows);
    }

    // The volume list comes from a worker thread, one reading at a time (a hung mount
    // does not pile readings up); a chosen name that is gone falls back to the first volume.
    void volumesReadOffTheMainThread()
    {
        DetailServices fake;
        MonitorDetailViewModel vm(fake.services());
        vm.setMonitorRaw(QStringLiteral("storage"));
        vm.setSample(sampleOf(1000, 500, 0, 0, 0), {}, {});
        vm.appear();
        vm.appear();
        // The second appear() finds the first reading still pending and must not request another.
        QCOMPARE(fake.volumeReads.size(), 1);
        QCOMPARE(vm.gaugeCenter(), QStringLiteral("50%")); // the sample until the list is there
        // The gauge counts total minus free, (1000 - 40) / 1000 = 96%; the fourth figure, 10, does
        // not change it. Backup has 1000 of 2000 used, hence 50% once it is chosen.
        fake.finishVolumes(0, {volume("Home", 1000, 40, 10), volume("Backup", 2000, 1000)});
        // The result reaches the model through the event loop, so the check has to wait. Once the
        // names are there, the gauge and the chosen volume are compared directly.
        QTRY_COMPARE(vm.volumeNames(), (QStringList{"Home", "Backup"}));
        QCOMPARE(vm.storageVolume(), QStringLiteral("Home"));
        QCOMPARE(vm.gaugeCenter(), QStringLiteral("96%"));
        vm.setStorageVolume(QStringLiteral("Backup"));
        QCOMPARE(vm.gaugeCenter(), QStringLiteral("50%"));
        QCOMPARE(vm.legendRows()->value("md.legend.used", "value").toString(), QStringLiteral("1 KB"));
    }

    // The window beside the pop-up shows the chosen monitor, switches to another and
    // closes for the same one.
    void panelBesideThePopup()
    {
        // The delegate holds a pointer to the engine, so the engine is declared first and
        // destroyed last.
        QQmlEngine engine;
        setupQmlEngine(engine);
        LaunchServices none;
        AppDelegate delegate(&engine, none);
        delegate.environment().screenArea = [] { return QRect(0, 25, 1600, 975); };
        delegate.environment().iconGeometry = [] { return QRect(); };
        // Runs delayed work at once, inside the call that asks for it, so visibility can be
        // checked right after onSelect() without waiting for timers.
        delegate.environment().postDelayed = [](int, std::function<void()> work) { work(); };
        delegate.setUpStatusItem();
        delegate.toggleMenuBarPanel();
        delegate.onSelect(QStringLiteral("cpu"));
        QVERIFY(delegate.detailPanelVisible());
        // The panel starts at the top of the screen area, y = 25. Its right edge lies at 744 + 396
        // = 1140, which leaves 460 of the 1600 pixels to its right.
        QCOMPARE(delegate.detailPanel()->geometry(), QRect(744, 25, 396, 660));
        auto *panel = delegate.detailPanel()->property("content").value<QQuickItem *>();
        QVERIFY(panel);
        QTRY_VERIFY(namedItem(panel, "detailTitle"));
        QCOMPARE(namedItem(panel, "detailTitle")->property("text").toString(), QStringLiteral("CPU"));
        // A QPointer turns null when its item is destroyed. This is how the check further down
        // tells a rebuilt view from an old one whose title was merely changed.
        QPointer<QQuickItem> cpuTitle = namedItem(panel, "detailTitle");

        delegate.onSelect(QStringLiteral("memory"));
        QVERIFY(delegate.detailPanelVisible());
        QTRY_COMPARE(namedItem(panel, "detailTitle")->property("text").toString(), QStringLiteral("Memory"));
        QTRY_VERIFY(!cpuTitle); // a new view for the new monitor

        delegate.onSelect(QStringLiteral("memory"));
        QVERIFY(!delegate.detailPanelVisible());
        QVERIFY(!delegate.menuSelection().section());
    }

    // A panel lists its processes in its monitor's order from the start: Memory's by
    // memory. Showing it must not re-sort the list under the view while the view is
    // still being laid out (that replaced the rows under a layout arranging them and
    // crashed the first Memory panel). Each monitor twice, in an order that goes from
    // one sort to the other and back.
    void processesSortedBeforeTheViewIsBuilt()
    {
        const QList<std::pair<QString, QString>> panels{{"memory", "memory"}, {"cpu", "cpu"},   {"memory", "memory"},
                                                        {"storage", "cpu"},   {"cpu", "cpu"},   {"storage", "cpu"}};
        for (const auto &[monitor, sort] : panels) {
            SystemMonitor::resetShared(); // no sampling monitor left running by an earlier case
            DetailServices fake;
            MonitorDetailViewModel vm(fake.services());
            vm.setMonitorRaw(monitor);
            QCOMPARE(vm.processSort(), sort);
            MenuDetails d;
            // Gives the two sorts opposite orders: proc0 has 10 CPU and 50 memory, proc4 has 50
            // CPU and 10 memory. The first row alone then shows which sort was applied.
            for (int i = 0; i < 5; ++i) {
                TopProcess p;
                p.name = QStringLiteral("proc%1").arg(i);
                p.cpuPercent = 10.0 * (i + 1); // by CPU: proc4 first
                p.memPercent = 10.0 * (5 - i); // by memory: proc0 first
                d.topProcesses.append(p);
            }
            d.topProcessesByMemory = d.topProcesses; // the memory panel reads its own list
            vm.setSample(sampleOf(512'000'000'000, 96'000'000'000, 11'200'000'000, 16'000'000'000, 0.37), d, {});
            KeyedRowModel *rows = vm.processes()->rows();
            QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QCOMPARE(rows->rowCount(), 5);
            QCOMPARE(rows->rows().first().value(QStringLiteral("name")).toString(),
                     sort == QLatin1String("memory") ? QStringLiteral("proc0") : QStringLiteral("proc4"));

            // The spies start after the sample has filled the list and before the view exists, so
            // their counts cover just what building and showing the view does to the rows.
            QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
            QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
            QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
            QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
            QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
            QmlHarness qml;
            QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}},
                                                    QSize(396, 660));
            QVERIFY2(root, qPrintable(qml.report()));
            // Lets the event loop run, so that a change queued while the view was built is counted
            // too.
            qml.settle(50);
            QCOMPARE(vm.processSort(), sort);
            QCOMPARE(reset.count() + moved.count() + removed.count() + inserted.count() + changed.count(), 0);
            QVERIFY(namedItem(root, "topProcesses")->isVisible());
            QVERIFY2(qml.clean(), qPrintable(qml.report()));
        }
    }

    // While the panel shows, what the monitor's sample does not carry is read again at
    // the monitor's pace: the storage panel's volumes (one reading at a time) and the
    // process list. Once the panel is gone, nothing more is read.
    void figuresFollowTheMonitorWhileShown()
    {
        DetailServices fake;
        int refreshes = 0;
        // services() does not set refreshDetails, so this case adds a counter to its own copy.
        MonitorDetailViewModel::Services services = fake.services();
        services.refreshDetails = [&refreshes] { ++refreshes; };
        MonitorDetailViewModel vm(services);
        vm.setMonitorRaw(QStringLiteral("storage"));
        vm.appear();
        QCOMPARE(fake.volumeReads.size(), 1);
        // The signal is emitted by hand in place of a real sample. The process list is asked for
        // again even while the volume reading is held back, so the two do not wait for each other.
        Q_EMIT SystemMonitor::shared().sparklineChanged(); // a sample while the first reading is out
        QCOMPARE(fake.volumeReads.size(), 1);
        QCOMPARE(refreshes, 1);
        fake.finishVolumes(0, {volume("Home", 1000, 400)});
        // Besides checking (1000 - 400) / 1000 = 60%, this wait lets the model take in the first
        // reading. Until then the next signal would find a reading under way and start no second
        // one.
        QTRY_COMPARE(vm.gaugeCenter(), QStringLiteral("60%"));

        Q_EMIT SystemMonitor::shared().sparklineChanged();
        QCOMPARE(fake.volumeReads.size(), 2);
        QCOMPARE(refreshes, 2);
        fake.finishVolumes(1, {volume("Home", 1000, 100)});
        QTRY_COMPARE(vm.gaugeCenter(), QStringLiteral("90%"));
        QCOMPARE(vm.volumeNames(), QStringList{QStringLiteral("Home")});

        vm.disappear();
        Q_EMIT SystemMonitor::shared().sparklineChanged();
        QCOMPARE(fake.volumeReads.size(), 2);
        QCOMPARE(refreshes, 2);
    }

    // The memory panel lists the published top list by memory, the CPU panel the busiest;
    // switching the order in one panel switches the list it reads.
    void eachPanelItsOwnTopList()
    {
        DetailServices fake;
        MonitorDetailViewModel vm(fake.services());
        auto row = [](const char *name, qint32 pid, double cpu, double mem) {
            TopProcess p;
            p.name = QString::fromLatin1(name);
            p.pid = pid;
            p.cpuPercent = cpu;
            p.memPercent = mem;
            return p;
        };
        MenuDetails d;
        // "sh" is in the CPU list alone and "python3" in the memory list alone, so the names tell
        // which list was read. "make" is in both and has to survive the switch.
        d.topProcesses = {row("sh", 4001, 40, 0.01), row("make", 4002, 20, 0.5)};
        d.topProcessesByMemory = {row("python3", 4003, 0, 9.7), row("make", 4002, 20, 0.5)};
        const SystemStats s = sampleOf(512'000'000'000, 96'000'000'000, 11'200'000'000, 16'000'000'000, 0.37);
        auto names = [&vm] {
            QStringList list;
            for (const QVariantMap &r : vm.processes()->rows()->rows())
                list.append(r.value(QStringLiteral("name")).toString());
            return list;
        };
        QAbstractItemModelTester tester(vm.processes()->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        vm.setMonitorRaw(QStringLiteral("memory"));
        vm.setSample(s, d, {});
        QCOMPARE(names(), (QStringList{"python3", "make"}));
        vm.setProcessSort(QStringLiteral("cpu"));
        QCOMPARE(names(), (QStringList{"sh", "make"}));

        // A second model with the same sample starts on the CPU order by itself, without the
        // explicit switch the first one needed.
        MonitorDetailViewModel cpu(fake.services());
        cpu.setMonitorRaw(QStringLiteral("cpu"));
        cpu.setSample(s, d, {});
        QStringList cpuNames;
        for (const QVariantMap &r : cpu.processes()->rows()->rows())
            cpuNames.append(r.value(QStringLiteral("name")).toString());
        QCOMPARE(cpuNames, (QStringList{"sh", "make"}));
    }

    // The reading taken while a panel is being made measures the panel being built: the
    // program's own process is left out of it, and shown from the next reading on.
    void ownStartUpIsNotATopConsumer()
    {
        DetailServices fake;
        MonitorDetailViewModel vm(fake.services());
        vm.setMonitorRaw(QStringLiteral("cpu"));
        MenuDetails d;
        TopProcess own;
        own.name = QStringLiteral("brinmoor");
        own.pid = ProcessControl::shared().ownPid();
        own.cpuPercent = 99;
        TopProcess other;
        other.name = QStringLiteral("editor");
        // A neighbouring number makes sure the two processes differ by pid, whatever the host has
        // assigned.
        other.pid = own.pid.value() + 1;
        other.cpuPercent = 12;
        d.topProcesses = {own, other};
        const SystemStats s = sampleOf(512'000'000'000, 96'000'000'000, 11'200'000'000, 16'000'000'000, 0.37);
        auto names = [&vm] {
            QStringList list;
            for (const QVariantMap &row : vm.processes()->rows()->rows())
                list.append(row.value(QStringLiteral("name")).toString());
            return list;
        };

        vm.appear();
        // The order of calls matters: appear() marks the start, the signal announces a reading,
        // and the sample after it carries the figures. The first round must drop the own process
        // although it leads with 99 against 12; the second must list it first.
        Q_EMIT SystemMonitor::shared().detailsChanged(); // the reading the panel started
        vm.setSample(s, d, {});
        QCOMPARE(names(), QStringList{QStringLiteral("editor")});
        Q_EMIT SystemMonitor::shared().detailsChanged(); // the next one, at the monitor's pace
        vm.setSample(s, d, {});
        QCOMPARE(names(), (QStringList{QStringLiteral("brinmoor"), QStringLiteral("editor")}));
    }

    // In German the storage panel's tiles keep their whole titles: none is cut short.
    void germanTitlesFit()
    {
        QmlHarness::applyThemeAndLanguage(QStringLiteral("Dark"), QStringLiteral("de"));
        DetailServices fake;
        MonitorDetailViewModel vm(fake.services());
        vm.setMonitorRaw(QStringLiteral("storage"));
        vm.setSample(sampleOf(512'000'000'000, 96'000'000'000, 11'200'000'000, 16'000'000'000, 0.37), MenuDetails(), {});
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        // Index 0 exists because loading the view has made the model ask for the volumes;
        // finishing it any earlier would reach into an empty list.
        fake.finishVolumes(0, {volume("Home", 512'000'000'000, 96'000'000'000, 4'000'000'000)});
        qml.settle(300);
        QList<QQuickItem *> titles = allNamed(root, QStringLiteral("tileTitle"));
        // Without this the loop over the titles would pass when none were found. The German title
        // checked next shows that the language really took effect.
        QVERIFY(!titles.isEmpty());
        QVERIFY(textsOf(titles).contains(QStringLiteral("Laufwerkszustand")));
        for (QQuickItem *title : std::as_const(titles))
            QVERIFY2(!title->property("truncated").toBool(), qPrintable(title->property("text").toString()));
        qml.screenshot(root, QStringLiteral("detail-dark-storage-de"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        const QStringList found = GermanScreenCheck::findings(root, QStringLiteral("storage panel"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        // Drops the language stored for this case; init() sets English again before the next one.
        UserDefaults::standard().remove("app.language");
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("monitor");
        QTest::newRow("light-cpu") << "Light" << "cpu";
        QTest::newRow("dark-memory") << "Dark" << "memory";
        QTest::newRow("light-storage") << "Light" << "storage";
        QTest::newRow("dark-storage") << "Dark" << "storage";
        QTest::newRow("dark-sensors") << "Dark" << "sensors";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, monitor);
        AppSettings::shared().setThemeRaw(theme);
        DetailServices fake;
        MonitorDetailViewModel vm(fake.services());
        vm.setMonitorRaw(monitor);
        SystemStats s = sampleOf(512'000'000'000, 96'000'000'000, 11'200'000'000, 16'000'000'000, 0.37);
        TemperatureReadings t = readings(61.5, 72.0);
        t.ssd = 41.0;
        t.battery = 30.5;
        t.gpu = 58.0;
        s.temperatures = t;
        MenuDetails d;
        d.swapUsedBytes = 512'000'000;
        d.uptimeText = QStringLiteral("Up 2 days, 4:10");
        d.loadAverage = QStringLiteral("1.52 1.71 1.80");
        QList<SparkPoint> history;
        // Forty points spanning about two waves, with the load between 0.05 and 0.55, so the line
        // has a visible shape and stays within 0 to 1.
        for (int i = 0; i < 40; ++i) {
            SparkPoint p;
            p.cpu = 0.3 + 0.25 * std::sin(i / 3.0);
            history.append(p);
        }
        // The history goes in with the sample and before the view is made, so the sparkline has
        // its points from the first frame.
        vm.setSample(s, d, history);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        // The volumes are requested on appearing whichever monitor is shown, so the first reading
        // exists in the CPU, memory and sensors rows as well.
        fake.finishVolumes(0, {volume("Home", 512'000'000'000, 96'000'000'000, 4'000'000'000),
                               volume("Backup", 2'000'000'000'000, 1'200'000'000'000)});
        QTRY_COMPARE(vm.volumeNames().size(), 2);
        qml.settle(600); // the ring's animation
        if (monitor == QLatin1String("storage")) {
            // The volume menu wears the panel's colours in either appearance, its list too.
            QQuickItem *menu = findItem(root, QStringLiteral("volumeMenu"));
            QVERIFY(menu);
            const Theme &look = Theme::shared();
            // The colours are compared as rgba() values because QColor's own comparison also looks
            // at the colour model and finer component precision, which may differ after a trip
            // through QML.
            QCOMPARE(menu->property("background").value<QQuickItem *>()->property("color").value<QColor>().rgba(),
                     look.controlFill().rgba());
            QCOMPARE(menu->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>().rgba(),
                     look.textPrimary().rgba());
            // No volume has been chosen in this case, so the menu shows the first of the list.
            QCOMPARE(menu->property("contentItem").value<QQuickItem *>()->property("text").toString(),
                     QStringLiteral("Home"));
            // The popup is opened through the meta-object system, since its type is known only to
            // QML. Time is then given for it to open before its background is read.
            QMetaObject::invokeMethod(menu->property("popup").value<QObject *>(), "open");
            qml.settle(300);
            QObject *popup = menu->property("popup").value<QObject *>();
            QCOMPARE(popup->property("background").value<QQuickItem *>()->property("color").value<QColor>().rgba(),
                     look.popupColor().rgba());
        }
        // The row's tag becomes part of the image name, for example "detail-dark-storage", so the
        // rows do not overwrite one another's images.
        qml.screenshot(root, QStringLiteral("detail-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The generated moc code is included after this because the Q_OBJECT class is defined in this
// source file and not in a header.
BRINMOOR_TEST_MAIN(TestMonitorDetail)
#include "tst_monitor_detail.moc"
