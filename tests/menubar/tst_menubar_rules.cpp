/*
 * Runs the pop-up's calculation and text rules on fixed samples and checks the figures, wording
 * and geometry they give. QtTest pairs each slot ending in _data with the slot of the same name
 * without that ending and runs the latter once per row, so input and expectation sit side by side
 * in a table. Many slots push one sample both through a plain rule function and through a view
 * model or a detail panel, so two places showing the same fact cannot drift apart. The installed
 * fake services are shared state, which init() resets before each row.
 */
#include "FakeServices.h"
#include "MenuBarFixtures.h"
#include "QmlHarness.h"
#include "SystemFixture.h"
#include "TestMain.h"

#include "menubar/MenuBarRules.h"
#include "monitor/MonitorReaders.h"
#include "platform/SystemSources.h"
#include "menubar/detail/MonitorDetailRules.h"
#include "menubar/sheets/SuccessRules.h"
#include "menubar/sheets/VitalsRules.h"
#include "app/SidebarFooter.h"
#include "menubar/PanelGlass.h"
#include "menubar/ProcessorName.h"
#include "menubar/charts/RingGaugeArc.h"
#include "menubar/charts/SparklineGeometry.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QRegularExpression>
#include <cmath>

using MenuBarRules::Advice;

namespace {

// A gauge of 120 points with its ring's centre line 60 points around (80, 80).
const QByteArray ringSource = R"(
import QtQuick
import Brinmoor
Rectangle {
    width: 160; height: 160; color: "white"
    property alias fraction: ring.fraction
    RingGauge { id: ring; anchors.fill: parent; anchors.margins: 20; tint: "#00b3ff"; center: "50%"; caption: "used" }
}
)";

// NaN compares false with every number, so a limit test written with plain comparisons can let it
// through. The percent and ring tables both feed it in to pin down what happens then.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// A ring that can be told its QML set-up is over, as the engine would.
struct CompletedArc : RingGaugeArc
{
    using RingGaugeArc::componentComplete;
};

// Builds readings in the order processor, hottest, drive, battery; a value left out stays empty.
// The sensor count is 1 even when all four are empty, so a sample can hold readings that name
// nothing, which is a different case from a sample with no readings at all.
TemperatureReadings temps(std::optional<double> cpu, std::optional<double> hottest, std::optional<double> ssd = {},
                          std::optional<double> battery = {})
{
    TemperatureReadings t;
    t.cpu = cpu;
    t.hottest = hottest;
    t.ssd = ssd;
    t.battery = battery;
    t.sensorCount = 1;
    return t;
}

// Whether a pixel is mostly the tint (blue-ish) rather than the faint track.
bool tinted(const QImage &image, QPointF at)
{
    // The tint used in the ring source is red 0, green 179, blue 255 and passes all three limits.
    // The white background has red 255 and fails the last one, so blue alone would not be enough
    // to tell them apart.
    const QColor c = image.pixelColor(at.toPoint());
    return c.alpha() > 120 && c.blue() > 150 && c.red() < 120;
}

} // namespace

// The pop-up's figures, texts and chart geometry as tables.
class TestMenuBarRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The fixed processor name keeps the results independent of
    // the computer the tests run on.
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        auto machine = std::make_unique<FixedMachineName>();
        machine->processor = QStringLiteral("Ryzen 7 7840U");
        Service<MachineName>::set(std::move(machine));
    }
    // Runs before every row, not just every slot, so a setting changed in one row cannot leak into
    // the next. The language is set after the reset because the expected texts are English.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // Strict limits: exactly 88 % storage, 85 % memory or 75 % load earns no point;
    // totals of 0 cost nothing and divide by nothing.
    void healthWord_data()
    {
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("title");
        QTest::newRow("storage at 88 %") << sampleOf(1000, 120, 50, 100, 0.1) << 2 << "System Health: Good";
        // 121 free of 1000 is 87.9 % used, 849 of 1000 is 84.9 % and the load is 74.9 %: each is a
        // step below its limit, so all three points are earned.
        QTest::newRow("all just under") << sampleOf(1000, 121, 849, 1000, 0.749) << 3 << "System Health: Excellent";
        QTest::newRow("all at their limits") << sampleOf(1000, 120, 85, 100, 0.75) << 0 << "System Health: Poor";
        QTest::newRow("only the processor is fine") << sampleOf(1000, 0, 99, 100, 0.2) << 1 << "System Health: Fair";
        // Only the load of 0.8 loses its point. Storage and memory keep theirs because a total of
        // 0 means there is no figure to judge, which leaves 2.
        QTest::newRow("zero totals, busy processor") << sampleOf(0, 0, 0, 0, 0.8) << 2 << "System Health: Good";
        QTest::newRow("before the first sample") << SystemStats() << 3 << "System Health: Excellent";
    }
    // Checks the score twice, straight from the rule and through the view model, and the title
    // that belongs to it: 0 is Poor, 1 Fair, 2 Good and 3 Excellent.
    void healthWord()
    {
        QFETCH(SystemStats, stats);
        QFETCH(int, score);
        QFETCH(QString, title);
        QCOMPARE(MenuBarRules::healthScore(stats), score);
        // Declared before the view model so that it outlives it; the view model is built from
        // these services. The other slots keep the same order.
        PopupServices fake;
        MenuBarViewModel vm(fake.services());
        vm.setSample(stats, {});
        QCOMPARE(vm.healthTitle(), title);
        QCOMPARE(vm.healthScore(), score);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("input");
        // The column is qint64, and QtTest checks the type of each value streamed into a row
        // against its column, hence the LL endings below. A plain int would stop the test at run
        // time.
        QTest::addColumn<qint64>("expected");
        // Percentages are cut, not rounded, so 99.9 % does not claim to be 100 %. Values that are
        // not finite become 0, because turning them into an integer has no defined result.
        QTest::newRow("0.999 is 99 %") << "percent" << 0.999 << 99LL;
        QTest::newRow("0.4999 is 49 %") << "percent" << 0.4999 << 49LL;
        QTest::newRow("0.379 is 37 %") << "percent" << 0.379 << 37LL;
        QTest::newRow("not a number is 0 %") << "percent" << notANumber << 0LL;
        QTest::newRow("infinite is 0 %") << "percent" << std::numeric_limits<double>::infinity() << 0LL;
        // Temperatures are rounded to the nearest degree, with halves going away from zero: 47.5
        // gives 48 and -0.5 gives -1. Rounding halves to even would also give 48 here, but 0 for
        // -0.5.
        QTest::newRow("47.5 ° rounds up") << "degrees" << 47.5 << 48LL;
        QTest::newRow("41.5 ° rounds up") << "degrees" << 41.5 << 42LL;
        QTest::newRow("-0.5 ° rounds away from 0") << "degrees" << -0.5 << -1LL;
        QTest::newRow("71.49 ° rounds down") << "degrees" << 71.49 << 71LL;
    }
    void numbers()
    {
        QFETCH(QString, what);
        QFETCH(double, input);
        QFETCH(qint64, expected);
        if (what == QLatin1String("percent"))
            QCOMPARE(qint64(MenuBarRules::truncatedPercent(input)), expected);
        else
            QCOMPARE(MenuBarRules::roundedDegrees(input), expected);
    }

    // Three cells, or four when a temperature is known; the network cell's text; the
    // open monitor's cell marked.
    void pulseCells_data()
    {
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        // 7.99 of 8 thousand million bytes is 99.875 %, which shows as 99 % because the share is
        // cut. The rows up to the online one build on this sample, so their first two values stay
        // the same.
        SystemStats none = sampleOf(0, 0, 7'990'000'000, 8'000'000'000, 0.999);
        QTest::newRow("no temperatures") << none << QStringList{"cpu", "memory", "network"}
                                         << QStringList{"99%", "99%", "Offline"};
        // The readings exist but hold neither a processor nor a hottest value, so there is nothing
        // to put in a fourth cell and the row expects three, just as without readings.
        SystemStats empty = none;
        empty.temperatures = temps({}, {});
        QTest::newRow("readings without cpu or hottest") << empty << QStringList{"cpu", "memory", "network"}
                                                         << QStringList{"99%", "99%", "Offline"};
        SystemStats hottest = none;
        hottest.temperatures = temps({}, 71.5);
        hottest.networkConnected = true;
        // Rates use decimal units: 1,200,000 bytes per second reads 1.2 MB/s and 340,000 reads 340
        // KB/s. The rates replace the word Offline only in this row, where the network is
        // connected.
        hottest.networkDown = 1'200'000;
        hottest.networkUp = 340'000;
        QTest::newRow("hottest only, online")
            << hottest << QStringList{"cpu", "memory", "network", "sensors"}
            << QStringList{"99%", "99%", QString::fromUtf8("↓ 1.2 MB/s  ↑ 340 KB/s"), QString::fromUtf8("72°")};
        SystemStats cpu = sampleOf(0, 0, 5, 0, 0.0);
        // The processor's 47.5 is shown as 48 although the hottest sensor says 90; the hottest
        // value is a fallback for when the processor has none. Memory in use with a total of 0
        // must read 0 %.
        cpu.temperatures = temps(47.5, 90.0);
        QTest::newRow("processor temperature first, memory total 0")
            << cpu << QStringList{"cpu", "memory", "network", "sensors"}
            << QStringList{"0%", "0%", "Offline", QString::fromUtf8("48°")};
    }
    void pulseCells()
    {
        QFETCH(SystemStats, stats);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        PopupServices fake;
        MenuBarViewModel vm(fake.services());
        // Attached before the first sample, so that the model's insert, remove and change signals
        // are checked while the cells come and go. An inconsistent signal fails the test even if
        // the final rows are right.
        QAbstractItemModelTester tester(vm.pulseCells(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        MenuBarSelection selection;
        vm.setSelection(&selection);
        // Selects the network monitor because its cell is present in every row of the table, with
        // or without temperatures.
        selection.setSection(MonitorDetailState::Monitor::network);

        // Going from four cells to this sample and back exercises removal and insertion.
        SystemStats four = stats;
        four.temperatures = temps(60.0, 60.0);
        vm.setSample(four, {});
        // Three default points: only their number matters here, as each cell must pass on one
        // value per point.
        const QList<SparkPoint> history(3);
        vm.setSample(stats, history);

        QStringList gotKeys, gotValues;
        for (const QVariantMap &row : vm.pulseCells()->rows()) {
            gotKeys.append(row.value("key").toString());
            gotValues.append(row.value("value").toString());
            QCOMPARE(row.value("selected").toBool(), row.value("key") == QLatin1String("network"));
            QCOMPARE(row.value("history").value<QList<double>>().size(), 3);
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotValues, values);
        QCOMPARE(vm.pulseCells()->value("network", "tooltip").toString(), QStringLiteral("Open live network details"));
        // The load is charted against a fixed maximum of 1 and temperatures against 100. The
        // network has no natural ceiling, so its maximum is negative, which the sparkline takes as
        // none given.
        QCOMPARE(vm.pulseCells()->value("cpu", "maxValue").toDouble(), 1.0);
        QVERIFY(vm.pulseCells()->value("network", "maxValue").toDouble() < 0);
        if (keys.contains("sensors"))
            QCOMPARE(vm.pulseCells()->value("sensors", "maxValue").toDouble(), 100.0);

        // With no monitor open, no cell may stay marked; this catches a mark that is set on
        // opening but not cleared on closing.
        selection.setSection(std::nullopt);
        for (const QVariantMap &row : vm.pulseCells()->rows())
            QVERIFY(!row.value("selected").toBool());
    }

    // Feeds recommendation(), which stands further down; QtTest matches the two by name, so their
    // distance does not matter.
    void recommendation_data()
    {
        QTest::addColumn<SystemStats>("stats");
        // The advice travels as an int so that the column needs no type of its own; the test
        // converts the rule's result the same way before comparing.
        QTest::addColumn<int>("advice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("opensSmartScan");
        QTest::newRow("disk at 88 %") << sampleOf(1000, 120, 0, 0, 0) << int(Advice::disk)
                                      << "Your disk is almost full" << "Open Smart Scan" << true;
        // The disk is 87.9 % used, just short of its limit of 88 %. Memory in use is 40 and the
        // cache 50 of 100, so together 90 % is taken and the cache is the larger part.
        QTest::newRow("disk just under, the file cache fills the memory")
            << sampleOf(1000, 121, 40, 100, 0, 50) << int(Advice::memory) << "The file cache fills the memory"
            << "Free Up RAM" << false;
        QTest::newRow("programs hold 90 %: nothing Free RAM would lower")
            << sampleOf(1000, 500, 90, 100, 0, 5) << int(Advice::keep) << "Keep your computer in shape"
            << "Open Smart Scan" << true;
        // The disk is 99 % used and the memory, at 40 plus 55 of 100, would earn its own advice
        // too. Only one piece of advice is shown, and the disk is tested first.
        QTest::newRow("both: the disk wins") << sampleOf(1000, 10, 40, 100, 0, 55) << int(Advice::disk)
                                             << "Your disk is almost full" << "Open Smart Scan" << true;
        QTest::newRow("no disk figure, the file cache fills the memory")
            << sampleOf(0, 0, 30, 100, 0, 60) << int(Advice::memory) << "The file cache fills the memory"
            << "Free Up RAM" << false;
        QTest::newRow("all totals 0") << sampleOf(0, 0, 0, 0, 0.99) << int(Advice::keep)
                                      << "Keep your computer in shape" << "Open Smart Scan" << true;
    }
    // Free RAM drops the file cache, and "in use" leaves that cache out: its advice (in the
    // pop-up and in the progress sheet) stands where the cache is what fills the memory,
    // never for memory that programs hold. Figures as /proc/meminfo gives them (kB).
    void freeRamAdviceOnlyForTheFileCache_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<bool>("advised");
        // Writes a meminfo text with a total of 100000 kB, so every 1000 kB is one percent. A
        // negative buffers value leaves out both the Buffers and the Cached line, which stands for
        // a system that reports no cache.
        const auto mem = [](int available, int buffers, int cached) {
            QByteArray text = "MemTotal: 100000 kB\nMemFree: 1000 kB\nMemAvailable: " + QByteArray::number(available)
                            + " kB\n";
            if (buffers >= 0)
                text += "Buffers: " + QByteArray::number(buffers) + " kB\nCached: " + QByteArray::number(cached)
                      + " kB\n";
            return text;
        };
        QTest::newRow("programs hold 90 %, a small cache") << mem(10000, 1000, 4000) << false;
        QTest::newRow("programs hold 90 %, no cache figure") << mem(10000, -1, 0) << false;
        QTest::newRow("programs hold 40 %, the cache 50 %") << mem(60000, 2000, 48000) << true;
        // Both conditions sit exactly on their limits, which count as met. In use is 100000 less
        // 40000, so 60 %; buffers and cached make 25 %; together that is 85 %.
        QTest::newRow("a quarter cached, 85 % taken") << mem(40000, 5000, 20000) << true;
        // In use is 61 % and the cache 24.999 %, so almost 86 % is taken and only the cache
        // condition fails. The next row is the reverse: a cache of 41 % but only 61 % taken.
        QTest::newRow("just under a quarter cached") << mem(39000, 5000, 19999) << false;
        QTest::newRow("a large cache, much memory free") << mem(80000, 1000, 40000) << false;
    }
    // Follows the figures the whole way, from the meminfo text through the reader and the split
    // into used and total to the advice. A change in how the cache is counted at any of these
    // stages therefore shows up here.
    void freeRamAdviceOnlyForTheFileCache()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(bool, advised);
        SystemFixture fx;
        fx.meminfo(meminfo);
        const MemoryInfo info = LinuxSystemSources(fx.root()).memory();
        const auto [used, total] = MonitorReaders::memoryFigures(info);
        // The disk is half full on purpose: nearly full storage would win over the memory advice
        // and hide the result being tested.
        SystemStats stats = sampleOf(1000, 500, used, total, 0, info.cache);

        QCOMPARE(MenuBarRules::advice(stats) == Advice::memory, advised);
        PopupServices fake;
        MenuBarViewModel vm(fake.services());
        vm.setSample(stats, {});
        QCOMPARE(vm.recommendationActionTitle() == QLatin1String("Free Up RAM"), advised);
        const QList<SuccessRules::Recommendation> list =
            SuccessRules::recommendations(stats.diskFree, stats.diskTotal, used, total, info.cache, 3);
        // The sheet returns a list instead of a single piece of advice, so the check asks whether
        // any entry frees memory. It must agree with the pop-up for the same figures.
        QCOMPARE(std::any_of(list.begin(), list.end(), [](const auto &r) { return r.freesRAM; }), advised);
    }

    void recommendation()
    {
        QFETCH(SystemStats, stats);
        QFETCH(int, advice);
        QFETCH(QString, title);
        QFETCH(QString, action);
        QFETCH(bool, opensSmartScan);
        QCOMPARE(int(MenuBarRules::advice(stats)), advice);
        PopupServices fake;
        MenuBarViewModel vm(fake.services());
        vm.setSample(stats, {});
        QCOMPARE(vm.recommendationTitle(), title);
        QCOMPARE(vm.recommendationActionTitle(), action);
        // Together the two checks allow just two outcomes: Smart Scan, or no target at all. The
        // first alone would accept a wrong module in the rows that expect none.
        QCOMPARE(vm.recommendationTarget() == std::optional<Module>(Module::smartScan), opensSmartScan);
        QCOMPARE(vm.recommendationTarget().has_value(), opensSmartScan);
    }

    void trashSummary_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("summary");
        // Access is judged before the count: no items in a readable trash is Empty, while no items
        // in an unreadable one is No access, since the count then proves nothing.
        QTest::newRow("before any measurement") << 0 << 0LL << true << true << "Empty";
        QTest::newRow("unreadable and nothing counted") << 0 << 0LL << false << true << "No access";
        // A known size of 0 is still printed, while an unknown size drops that part of the text.
        // The flag is what separates the two, as both rows pass 0 bytes.
        QTest::newRow("3 items of 0 bytes") << 3 << 0LL << true << true << QString::fromUtf8("3 items · 0 KB");
        QTest::newRow("5 items of unknown size") << 5 << 0LL << true << false << "5 items";
        QTest::newRow("2 items, 1.2 MB") << 2 << 1'200'000LL << true << true << QString::fromUtf8("2 items · 1.2 MB");
    }
    void trashSummary()
    {
        QFETCH(int, items);
        QFETCH(qint64, bytes);
        QFETCH(bool, accessible);
        QFETCH(bool, known);
        QFETCH(QString, summary);
        QCOMPARE(MenuBarRules::trashSummary(items, bytes, accessible, known), summary);
    }

    void keyFigureTexts_data()
    {
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        SystemStats charging;
        // 87.6 % is cut to 87 %, as with the other percentages. The remaining time is appended
        // only when there is one, so the draining battery below ends after its state.
        charging.batteryLevel = 0.876;
        charging.batteryCharging = true;
        charging.batteryTimeRemaining = QStringLiteral("1:05 until full");
        QTest::newRow("battery charging with time") << charging << "battery"
                                                    << QString::fromUtf8("87% · Charging · 1:05 until full");
        SystemStats draining;
        draining.batteryLevel = 0.5;
        QTest::newRow("battery draining") << draining << "battery" << QString::fromUtf8("50% · On battery");
        SystemStats noBattery;
        // The charging flag is set although there is no level. The missing level decides, so the
        // flag must not bring up a charging text.
        noBattery.batteryCharging = true;
        QTest::newRow("no battery") << noBattery << "battery" << "No battery";
        SystemStats sensors;
        // Readings are named in a fixed order and rounded, 51.5 to 52 and 30.2 to 30. The hottest
        // value of 80 has no name of its own and is left out.
        sensors.temperatures = temps(51.5, 80.0, {}, 30.2);
        QTest::newRow("cpu and battery") << sensors << "sensors" << QString::fromUtf8("CPU 52° · Battery 30°");
        SystemStats ssd;
        ssd.temperatures = temps({}, 40.0, 38.5);
        QTest::newRow("drive only") << ssd << "sensors" << QString::fromUtf8("SSD 39°");
        SystemStats blank;
        // Only the hottest value is known, so the text is empty; readings are there but none can
        // be named. Without any readings the next row expects a message instead.
        blank.temperatures = temps({}, 40.0);
        QTest::newRow("no named reading") << blank << "sensors" << "";
        QTest::newRow("no sensors") << SystemStats() << "sensors" << "Sensors unavailable";
        QTest::newRow("load truncates") << sampleOf(0, 0, 0, 0, 0.4999) << "cpu" << "Load: 49%";
        QTest::newRow("memory share") << sampleOf(0, 0, 85, 100, 0) << "memory" << "Used: 85%";
        // A sample that has not been taken yet shows a dash, whereas a known disk with nothing
        // free shows 0 KB. Mixing them up would report a full disk at start-up.
        QTest::newRow("storage before the first sample") << SystemStats() << "storage" << QString::fromUtf8("Available: —");
        QTest::newRow("storage with nothing free") << sampleOf(1000, 0, 0, 0, 0) << "storage" << "Available: 0 KB";
        QTest::newRow("storage free") << sampleOf(500'000'000'000, 412'400'000'000, 0, 0, 0) << "storage"
                                      << "Available: 412.4 GB";
    }
    void keyFigureTexts()
    {
        QFETCH(SystemStats, stats);
        QFETCH(QString, field);
        QFETCH(QString, text);
        PopupServices fake;
        MenuBarViewModel vm(fake.services());
        vm.setSample(stats, {});
        // The table's field column picks one of these texts, so its words must match the keys
        // exactly. An unknown key would yield an empty string, not an error.
        const QHash<QString, QString> shown{{"battery", vm.batteryValue()},
                                            {"sensors", vm.sensorsValue()},
                                            {"cpu", vm.cpuValue()},
                                            {"memory", vm.memoryValue()},
                                            {"storage", vm.storageValue()}};
        QCOMPARE(shown.value(field), text);
    }

    // The header names the processor, else the computer, else "This computer"; never
    // an empty name.
    // Storage figures are df(1)'s wherever they show: blocks the file system keeps back
    // for root are neither used nor free, the share is used against used plus free and
    // its whole percent is rounded up. 4096-byte blocks: 1000 in all, 50 kept back.
    void storageFiguresFollowDf_data()
    {
        QTest::addColumn<qint64>("usedBlocks");
        QTest::addColumn<qint64>("freeBlocks");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("nearlyFull");
        // Total minus free would say 42 %.
        QTest::newRow("a third used") << qint64(370) << qint64(580) << "39%" << false;
        // Total minus free would say 88 %, "nearly full"; df says 87.4 %.
        QTest::newRow("below the line") << qint64(830) << qint64(120) << "88%" << false;
        // 840 of 950 is 88.4 %, past the limit of 88 %. The row before shows 88 % as well once
        // rounded up, yet is not nearly full: the limit is applied to the exact share and not to
        // the number displayed.
        QTest::newRow("past the line") << qint64(840) << qint64(110) << "89%" << true;
        QTest::newRow("nothing left for the user") << qint64(950) << qint64(0) << "100%" << true;
    }

    // The storage legend has a purgeable row only where the file system keeps purgeable
    // space; on Linux it has none, so no "Purgeable 0 KB" row.
    void purgeableRowOnlyWhereTheSystemHasIt_data()
    {
        QTest::addColumn<bool>("purgeable");
        QTest::newRow("Linux") << false;
        QTest::newRow("with purgeable space") << true;
    }
    void purgeableRowOnlyWhereTheSystemHasIt()
    {
        QFETCH(bool, purgeable);
        // This is a reference to the installed fake and not a copy, so setting the flag changes
        // what the legend rule sees.
        FakeSystemFeatures &system = fake<FakeSystemFeatures>();
        system.purgeable = purgeable;
        VolumeInfo volume;
        volume.name = QStringLiteral("Data");
        volume.totalBytes = 1000;
        volume.freeBytes = 400;
        volume.usedBytes = 600;
        const auto legend = MonitorDetailRules::legend(MonitorDetailState::Monitor::storage, SystemStats(),
                                                       MenuDetails{}, volume, 4);
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // would skip anything after it.
        system = FakeSystemFeatures();
        QStringList keys;
        for (const auto &row : legend)
            keys << row.key;
        QCOMPARE(keys.contains(QStringLiteral("md.legend.purgeable")), purgeable);
        QVERIFY(keys.contains(QStringLiteral("md.legend.used")) && keys.contains(QStringLiteral("md.legend.free")));
    }

    void storageFiguresFollowDf()
    {
        QFETCH(qint64, usedBlocks);
        QFETCH(qint64, freeBlocks);
        QFETCH(QString, percent);
        QFETCH(bool, nearlyFull);
        SystemStats stats;
        // The total is 1000 blocks while used and free make only 950. Code that works out used
        // space as total minus free thus gives a different answer and fails below.
        stats.diskTotal = 1000 * 4096;
        stats.diskFree = freeBlocks * 4096;
        stats.diskUsed = usedBlocks * 4096;
        VolumeInfo volume;
        volume.name = QStringLiteral("Data");
        volume.totalBytes = stats.diskTotal;
        volume.freeBytes = stats.diskFree;
        volume.usedBytes = stats.diskUsed;

        QCOMPARE(MenuBarRules::diskNearlyFull(stats), nearlyFull);
        // The same share is now followed through the places that show it: the detail gauge, its
        // legend, the third gauge of the vitals sheet, the success sheet's limit and the sidebar's
        // footer line.
        const auto panel = MonitorDetailRules::gauge(MonitorDetailState::Monitor::storage, stats, volume);
        QCOMPARE(panel.center, percent);
        QCOMPARE(panel.fraction, double(usedBlocks) / double(usedBlocks + freeBlocks));
        const auto legend = MonitorDetailRules::legend(MonitorDetailState::Monitor::storage, stats, MenuDetails{}, volume, 4);
        QVERIFY(!legend.isEmpty());
        QCOMPARE(legend.first().key, QStringLiteral("md.legend.used"));
        QCOMPARE(legend.first().value, byteCountText(usedBlocks * 4096));
        QCOMPARE(VitalsRules::gauges(stats).at(2).center, percent);
        QCOMPARE(SuccessRules::diskUsedFraction(stats.diskFree, stats.diskTotal, stats.diskUsed) >= 0.88, nearlyFull);
        QVERIFY(SidebarFooter::freeLine(double(usedBlocks * 4096), double(stats.diskFree)).endsWith(percent));
    }

    // Without a battery the detail panel says "No battery" as the pop-up's tile does:
    // never a "0%" charge or "On battery".
    void batteryDetailWithoutBattery_data()
    {
        // An invalid QVariant stands for no battery, which a plain number could not express: 0
        // would be an empty battery that exists.
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<QString>("center");
        QTest::addColumn<QString>("status");
        QTest::newRow("none") << QVariant() << false << "—" << "No battery";
        QTest::newRow("on battery") << QVariant(0.5) << false << "50%" << "On battery";
        QTest::newRow("charging") << QVariant(0.8) << true << "80%" << "Charging";
    }

    void batteryDetailWithoutBattery()
    {
        QFETCH(QVariant, level);
        QFETCH(bool, charging);
        QFETCH(QString, center);
        QFETCH(QString, status);
        SystemStats stats;
        if (level.isValid())
            stats.batteryLevel = level.toDouble();
        stats.batteryCharging = charging;
        const auto g = MonitorDetailRules::gauge(MonitorDetailState::Monitor::battery, stats, std::nullopt);
        QCOMPARE(g.center, center);
        QCOMPARE(g.fraction, level.isValid() ? level.toDouble() : 0.0);
        // The fraction of 0 draws an empty ring, which could pass for a flat battery. The caption
        // and a tint other than green are what tell the two apart.
        if (!level.isValid()) {
            QCOMPARE(g.caption, QStringLiteral("No battery"));
            QVERIFY(g.tint != QStringLiteral("green"));
        }
        const auto legend = MonitorDetailRules::legend(MonitorDetailState::Monitor::battery, stats, MenuDetails{},
                                                       std::nullopt, 4);
        QVERIFY(!legend.isEmpty());
        QCOMPARE(legend.last().key, QStringLiteral("md.legend.status"));
        QCOMPARE(legend.last().value, status);
    }

    void processorName_data()
    {
        QTest::addColumn<QVariant>("processor");
        QTest::addColumn<QVariant>("computer");
        QTest::addColumn<QString>("name");
        QTest::newRow("processor") << QVariant("Ryzen 7") << QVariant("desk") << "Ryzen 7";
        // A name made only of spaces counts as missing, so the computer's name is used. In the
        // next row one name is unset and the other empty, and both count as missing too.
        QTest::newRow("blank processor: computer") << QVariant("  ") << QVariant("Jo's laptop") << "Jo's laptop";
        QTest::newRow("neither") << QVariant() << QVariant("") << "";
    }
    void processorName()
    {
        QFETCH(QVariant, processor);
        QFETCH(QVariant, computer);
        QFETCH(QString, name);
        FixedMachineName machine;
        if (processor.isValid())
            machine.processor = processor.toString();
        if (computer.isValid())
            machine.computer = computer.toString();
        // The reader returns no value when neither name is usable; it is turned into an empty
        // string here so that the table can expect plain text.
        QCOMPARE(ProcessorName::read(machine).value_or(QString()), name);
    }

    void cpuinfoParsing()
    {
        const QByteArray x86 = "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 7840U w/ Radeon 780M"
                               "  \nflags\t\t: fpu\n\nprocessor\t: 1\nmodel name\t: other\n";
        // The first model name wins over that of the second processor, and the spaces after it are
        // trimmed. A model name that holds only spaces gives no value, as the next check shows.
        QCOMPARE(MachineNameParse::cpuinfoModel(x86), std::optional<QString>("AMD Ryzen 7 7840U w/ Radeon 780M"));
        QCOMPARE(MachineNameParse::cpuinfoModel("processor\t: 0\nBogoMIPS\t: 108.00\nmodel name\t:   \n"),
                 std::optional<QString>());
        // Device tree strings end in a zero byte. The length of 35 is given explicitly because the
        // constructor would otherwise stop at that byte: 30 characters of name, the zero and 4
        // more that must be cut off.
        QCOMPARE(MachineNameParse::deviceTreeModel(QByteArray("Raspberry Pi 4 Model B Rev 1.4\0junk", 35)),
                 std::optional<QString>("Raspberry Pi 4 Model B Rev 1.4"));
        QCOMPARE(MachineNameParse::deviceTreeModel(QByteArray("\0", 1)), std::optional<QString>());
    }

    void machineNameFromFiles()
    {
        SystemFixture fx;
        // This cpuinfo has no model name, as happens on ARM boards, so the processor name has to
        // come from the device tree file.
        fx.file("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n");
        fx.file("proc/device-tree/model", QByteArray("Pine64 PinePhone\0", 17));
        LinuxMachineName machine(fx.root());
        // The readers replace the questions to the running system, so the result depends only on
        // this test. With no pretty name the plain host name is used; once a pretty one is set
        // below, it takes precedence.
        machine.setPrettyHostnameReader([] { return std::optional<QString>(); });
        machine.setHostnameReader([] { return QStringLiteral("pinephone"); });
        QCOMPARE(machine.processorName(), std::optional<QString>("Pine64 PinePhone"));
        QCOMPARE(machine.computerName(), std::optional<QString>("pinephone"));
        machine.setPrettyHostnameReader([] { return std::optional<QString>("Jo's phone"); });
        QCOMPARE(machine.computerName(), std::optional<QString>("Jo's phone"));
    }

    void ringFraction_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("clamped");
        QTest::addColumn<bool>("rightHalf");
        QTest::addColumn<bool>("leftHalf");
        // The lowest fraction drawn is 0.002 instead of 0, so that an empty gauge still shows a
        // dot where the arc starts. Negative values and NaN end there as well, and values above 1
        // stop at a full ring.
        QTest::newRow("0: a dot at 12 o'clock") << 0.0 << 0.002 << false << false;
        QTest::newRow("negative") << -0.4 << 0.002 << false << false;
        QTest::newRow("not a number") << notANumber << 0.002 << false << false;
        QTest::newRow("0.5: the right half") << 0.5 << 0.5 << true << false;
        QTest::newRow("1.7: a full ring") << 1.7 << 1.0 << true << true;
    }
    void ringFraction()
    {
        QFETCH(double, fraction);
        QFETCH(double, clamped);
        QFETCH(bool, rightHalf);
        QFETCH(bool, leftHalf);
        QCOMPARE(RingGaugeArc::clampedFraction(fraction), clamped);

        AppSettings::shared().setThemeRaw(QStringLiteral("Light"));
        QmlHarness qml;
        QQuickItem *gauge = qml.createFromSource(ringSource, {}, QSize(160, 160));
        QVERIFY2(gauge, qPrintable(qml.report()));
        auto *arc = gauge->findChild<RingGaugeArc *>("ringArc");
        QVERIFY(arc);
        // Without this the arc would still be on its way when the picture is taken, and both the
        // shown fraction and the pixels would depend on timing.
        arc->setAnimated(false);
        gauge->setProperty("fraction", fraction);
        qml.settle();
        QCOMPARE(arc->shownFraction(), clamped);
        // Everything in the row's name but small letters, digits, dots and hyphens becomes a
        // hyphen, as the name is part of a file name. The first row gives
        // ring-gauge-0-a-dot-at-12-o-clock.
        const QImage image = qml.screenshot(gauge, QStringLiteral("ring-gauge-%1").arg(QTest::currentDataTag())
                                                        .replace(QRegularExpression("[^a-z0-9.-]+"), "-"));
        // The ring's centre line: radius 60 around (80, 80).
        QVERIFY(tinted(image, {80, 20}));          // 12 o'clock: the start (or the dot)
        QCOMPARE(tinted(image, {140, 80}), rightHalf); // 3 o'clock
        QCOMPARE(tinted(image, {20, 80}), leftHalf);   // 9 o'clock
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A change moves the arc's end over 0.45 s instead of jumping.
    void ringAnimates()
    {
        CompletedArc arc;
        // No QML engine creates this arc, so the end of its set-up is signalled by hand before
        // fractions are set.
        arc.componentComplete();
        arc.setAnimated(false);
        arc.setFraction(0.2);
        QCOMPARE(arc.shownFraction(), 0.2);
        arc.setAnimated(true);
        arc.setFraction(0.8);
        // No events have been handled since the change, so a value already at 0.8 would mean a
        // jump. The wait below runs the event loop that moves the animation, with ample time for a
        // slow machine.
        QVERIFY(arc.shownFraction() < 0.8);
        QTRY_COMPARE_WITH_TIMEOUT(arc.shownFraction(), 0.8, 2000);
    }

    void sparkline_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("maxValue"); // below 0: none
        QTest::addColumn<QList<QPointF>>("points");
        const QList<QPointF> nothing;
        QTest::newRow("empty") << QList<double>{} << -1.0 << nothing;
        QTest::newRow("one value") << QList<double>{3} << -1.0 << nothing;
        QTest::newRow("one value with a maximum") << QList<double>{3} << 5.0 << nothing;
        // The chart is 100 wide and 20 high with y growing downwards, so 0 lies at y 20 and the
        // maximum at y 0. With none given, the largest value, here 1, takes that part.
        QTest::newRow("0 to 1: corner to corner") << QList<double>{0, 1} << -1.0
                                                  << QList<QPointF>{{0, 20}, {100, 0}};
        QTest::newRow("halves of 1") << QList<double>{0.5, 0.5} << 1.0 << QList<QPointF>{{0, 10}, {100, 10}};
        QTest::newRow("all zeros lie on the bottom edge") << QList<double>{0, 0, 0} << -1.0
                                                          << QList<QPointF>{{0, 20}, {50, 20}, {100, 20}};
        // A value above the maximum is not held back: 2 against 1 is twice the height, and 20 less
        // 40 gives y -20, above the chart's top edge.
        QTest::newRow("above the maximum") << QList<double>{2, 0} << 1.0 << QList<QPointF>{{0, -20}, {100, 20}};
        // A maximum of 0 must not be divided by. The tiny value reaches exactly the top, as it
        // would with 0.0001 as the divisor.
        QTest::newRow("maximum 0") << QList<double>{0.0001, 0} << 0.0 << QList<QPointF>{{0, 0}, {100, 20}};
    }
    void sparkline()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, maxValue);
        QFETCH(QList<QPointF>, points);
        SparklineGeometry g;
        g.setWidth(100);
        g.setHeight(20);
        g.setMaxValue(maxValue);
        g.setValues(values);
        QCOMPARE(g.line(), points);
        QCOMPARE(g.drawn(), points.size() >= 2);
        if (g.drawn()) {
            // The area closes the line down to both bottom corners.
            QCOMPARE(g.area().first(), QPointF(0, 20));
            // The bottom right corner is the last but one entry, after the line's points, which
            // start at index 1. The order matters because the outline is filled: swapped corners
            // would make it cross itself.
            QCOMPARE(g.area().at(g.area().size() - 2), QPointF(100, 20));
            QCOMPARE(g.area().mid(1, points.size()), points);
        }
    }

    void glass_data()
    {
        QTest::addColumn<double>("glass");
        QTest::addColumn<double>("popupTint");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("material");
        QTest::addColumn<double>("tint");
        QTest::addColumn<double>("shade");
        // The dark figures scale with what the glass leaves over: 0.15 times 0.58 is 0.087 and
        // 0.15 times 0.4 is 0.06. The last row fits the same factors, with 0.5 giving 0.29 and
        // 0.2.
        QTest::newRow("defaults, dark") << 0.85 << 0.12 << true << 0.087 << 0.06 << 0.12;
        QTest::newRow("defaults, light") << 0.85 << 0.12 << false << 0.093 << 0.045 << 0.042;
        QTest::newRow("glass 1") << 1.0 << 0.12 << true << 0.0 << 0.0 << 0.12;
        // Glass above 1 counts as 1, since the remainder would otherwise turn negative and so
        // would the opacities. The shade depends only on the darkening and the theme, so it keeps
        // its 0.042.
        QTest::newRow("glass above 1") << 1.4 << 0.12 << false << 0.0 << 0.0 << 0.042;
        QTest::newRow("no darkening") << 0.5 << 0.0 << true << 0.29 << 0.2 << 0.0;
    }
    void glass()
    {
        QFETCH(double, glass);
        QFETCH(double, popupTint);
        QFETCH(bool, dark);
        QFETCH(double, material);
        QFETCH(double, tint);
        QFETCH(double, shade);
        // The opacities come from products of decimal fractions that binary numbers cannot hold
        // exactly, so they are compared within a small tolerance.
        QVERIFY(qAbs(PanelGlass::materialOpacity(glass, dark) - material) < 1e-9);
        QVERIFY(qAbs(PanelGlass::tintOpacity(glass, dark) - tint) < 1e-9);
        QVERIFY(qAbs(PanelGlass::shadeOpacity(popupTint, dark) - shade) < 1e-9);
        // Nothing blurs behind the panel: its backdrop stays readable, opaque without
        // a compositor.
        QCOMPARE(PanelGlass::backdropOpacity(glass, dark, false), 1.0);
        QVERIFY(PanelGlass::backdropOpacity(glass, dark, true) >= PanelGlass::backdropMinimum());
    }
};

// Provides the program's main function for this class. The moc file is included after it because a
// Q_OBJECT class defined in a source file needs its generated code in the same unit.
BRINMOOR_TEST_MAIN(TestMenuBarRules)
#include "tst_menubar_rules.moc"
