/*
 * Checks the vitals sheet on two levels. Table-driven tests call the VitalsRules functions
 * directly with made-up samples and compare texts, tints and row order. The others load the QML
 * view around a VitalsViewModel and a FanPanelModel, push in state, let the scene settle, click
 * items found by object name and read back what is shown. Alerts, settings and the services behind
 * the sheet are shared by the whole process, so init() resets the shared stores and the language
 * before each test function and each data row.
 */
#include "FakeServices.h"
#include "FakeVolumeSource.h"
#include "MenuBarFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "SystemFixture.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "menubar/detail/FanPanelModel.h"
#include "menubar/sheets/VitalsRules.h"
#include "menubar/sheets/VitalsViewModel.h"
#include "monitor/AlertCenter.h"
#include "monitor/FanController.h"
#include "monitor/SystemMonitor.h"
#include "platform/FanSource.h"
#include "platform/SystemPower.h"
#include "platform/SystemSources.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"

#include <QAbstractItemModelTester>
#include <QPromise>
#include <QQuickItem>
#include <QSignalSpy>

namespace {

// Range and target are fixed so that only speed and duty vary. The target equals the actual speed,
// and a duty left out stays unset, which is different from a duty of 0.
FanStatus fan(int index, double rpm, std::optional<double> duty = std::nullopt)
{
    FanStatus f;
    f.index = index;
    f.actualRPM = rpm;
    f.minRPM = 1200;
    f.maxRPM = 5200;
    f.targetRPM = rpm;
    f.duty = duty;
    return f;
}

// The caller's counter is held by pointer and written whenever monitoring is started, so it has to
// outlive the view model that receives these services. Without a counter the start does nothing.
VitalsViewModel::Services fakeServices(int *starts = nullptr)
{
    VitalsViewModel::Services s;
    s.startMonitoring = [starts] {
        if (starts)
            ++*starts;
    };
    // The future is already finished when it is returned, so the name is there without a worker
    // thread and the test only has to let the event loop settle.
    s.processorName = [] {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("AMD Ryzen 7 7840U")));
    };
    return s;
}

// The fan panel with the controller's operations counted instead of run.
struct FanCalls
{
    // One text per call, in call order, so a test can compare both which operation ran and its
    // argument, such as "boost 0.5".
    QList<QString> calls;
    // The actions are given by position: boost, restore, minutes. Each captures this, so the
    // FanCalls object must stay in place and outlive the panel; the tests declare it before the
    // panel, which destroys it after.
    FanPanelModel::Actions actions()
    {
        return {[this](double p) { calls << QStringLiteral("boost %1").arg(p); },
                [this] { calls << QStringLiteral("restore"); },
                [this](int m) { calls << QStringLiteral("minutes %1").arg(m); }};
    }
};

// Sets only the processor value, the peak and the count. The other sensors stay unset, so they
// must not produce rows.
TemperatureReadings readings(std::optional<double> cpu, std::optional<double> hottest, int count)
{
    TemperatureReadings t;
    t.cpu = cpu;
    t.hottest = hottest;
    t.sensorCount = count;
    return t;
}

// A laptop with everything measured. Storage is 910 of 1000 GB used, or 0.91, which falls in the
// orange band between 0.88 and 0.95, and memory is 11.2 of 16 GB, or 0.7.
SystemStats fullSample()
{
    SystemStats s = sampleOf(1'000'000'000'000, 90'000'000'000, 11'200'000'000, 16'000'000'000, 0.376);
    s.batteryLevel = 0.874;
    s.batteryCharging = false;
    s.batteryTimeRemaining = QStringLiteral("3:12 remaining");
    TemperatureReadings t;
    t.cpu = 71.4;
    t.gpu = 58.2;
    t.ssd = 41.0;
    t.battery = 33.6;
    t.board = 45.5;
    t.hottest = 88.2;
    // The count is a figure of its own and not the number of rows: five named sensors and the peak
    // make six rows, while 14 sensors are reported.
    t.sensorCount = 14;
    s.temperatures = t;
    return s;
}

// Details that come beside the sample: uptime, battery health and cycles. A default MenuDetails
// leaves them out, which is how the tests ask for the short battery list.
MenuDetails fullDetails()
{
    MenuDetails d;
    d.uptimeText = QStringLiteral("Up 3 days, 4 hours");
    d.batteryHealthPercent = 91;
    d.batteryCycleCount = 212;
    return d;
}

// The first field is the key by which a row is looked up later, as in value("CC-DD", ...). One
// level is comfortable and the other, 18, is low enough for the orange colour.
QList<BatteryDevice> devices()
{
    return {{QStringLiteral("AA-BB"), QStringLiteral("MX Keys"), QStringLiteral("Keyboard"), 64},
            {QStringLiteral("CC-DD"), QStringLiteral("MX Master 3S"), QStringLiteral("Mouse"), 18}};
}

} // namespace

// The vitals sheet: gauges, tiles, sensors and batteries by their rules, the alerts and
// their clear button, the sheet cut to a small window, and how it looks.
class TestVitalsSheet : public QObject
{
    Q_OBJECT

    SystemFixture m_machine; // an empty machine: the shared stores read nothing real

private Q_SLOTS:
    void initTestCase()
    {
        // The general fakes go in first, so nothing they install can replace the services set
        // below.
        TestSandbox::installFakeServices();
        Service<SystemSources>::set(std::make_unique<LinuxSystemSources>(m_machine.root()));
        Service<FanSource>::set(std::make_unique<HwmonFanSource>(m_machine.root()));
        Service<SystemPower>::set(std::make_unique<SysfsSystemPower>(m_machine.root()));
        Service<VolumeSource>::set(std::make_unique<FakeVolumeSource>());
        auto machine = std::make_unique<FixedMachineName>();
        // The name is filled in before the move, since machine is null once std::move has handed
        // it over.
        machine->processor = QStringLiteral("AMD Ryzen 7 7840U w/ Radeon 780M Graphics");
        Service<MachineName>::set(std::move(machine));
    }
    // QtTest calls this before every test function and, for table-driven ones, before every data
    // row, so a row that switches to German does not affect the next.
    void init()
    {
        // A sheet of the program starts the shared monitor and fan poll; every test
        // begins with stores that do not sample.
        SystemMonitor::resetShared();
        FanController::resetShared();
        AlertCenter::resetShared();
        TestSandbox::current()->reset();
        // Set after the sandbox reset so that the reset cannot undo it. Most expected texts here
        // are literal English and would fail under another language.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase()
    {
        // Drops the stores left by the last test while m_machine, whose directory the sources were
        // given, still exists.
        SystemMonitor::resetShared();
        FanController::resetShared();
        AlertCenter::resetShared();
    }

    // The sampleOf arguments are storage total, storage free, memory used, memory total and
    // processor load. In the first row 1 of 8 bytes is 0.125, which is 12.5 % and shows as 13%,
    // while the fraction itself must stay 0.125.
    void gauges_data()
    {
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<QStringList>("centers");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("storageTint");
        QTest::addColumn<double>("memoryFraction");
        QTest::newRow("halves round up") << sampleOf(1000, 500, 1, 8, 0.125) << QStringList{"13%", "13%", "50%"}
                                         << QStringList{"current load", "of 8 bytes", "Free 500 bytes"} << "accent"
                                         << 0.125;
        QTest::newRow("0.999") << sampleOf(1000, 500, 0, 8, 0.999) << QStringList{"100%", "0%", "50%"}
                               << QStringList{"current load", "of 8 bytes", "Free 500 bytes"} << "accent" << 0.0;
        // Totals of zero must give 0% and not a division by zero. The storage tint stays accent,
        // although free space is zero here as well.
        QTest::newRow("nothing measured") << sampleOf(0, 0, 0, 0, 0) << QStringList{"0%", "0%", "0%"}
                                          << QStringList{"current load", "of 0 KB", "Free 0 KB"} << "accent" << 0.0;
        // Zero bytes free of a real total is a full disk: 1000 of 1000 used, 100% and red.
        // Together with the row above, this shows that the total decides whether zero free means
        // full.
        QTest::newRow("full disk, nothing free") << sampleOf(1000, 0, 0, 0, 0) << QStringList{"0%", "0%", "100%"}
                                                 << QStringList{"current load", "of 0 KB", "Free 0 KB"} << "red"
                                                 << 0.0;
        // The limit itself belongs to the warning band: 100 less 12 is 88 used, exactly 0.88, and
        // already orange. The next row does the same for red at 0.95.
        QTest::newRow("0.88 used") << sampleOf(100, 12, 0, 0, 0) << QStringList{"0%", "0%", "88%"}
                                   << QStringList{"current load", "of 0 KB", "Free 12 bytes"} << "orange" << 0.0;
        QTest::newRow("0.95 used") << sampleOf(100, 5, 0, 0, 0) << QStringList{"0%", "0%", "95%"}
                                   << QStringList{"current load", "of 0 KB", "Free 5 bytes"} << "red" << 0.0;
        // 10,000 less 1,201 is 8,799 used, or 0.8799. The text rounds to 88% but the tint stays
        // accent, so the tint must come from the unrounded fraction.
        QTest::newRow("just under 0.88") << sampleOf(10'000, 1'201, 0, 0, 0) << QStringList{"0%", "0%", "88%"}
                                         << QStringList{"current load", "of 0 KB", "Free 1 KB"} << "accent" << 0.0;
    }
    // Relies on the order processor, memory, storage. The tints of the first two are fixed
    // whatever their load; only the storage tint follows the value.
    void gauges()
    {
        QFETCH(SystemStats, stats);
        QFETCH(QStringList, centers);
        QFETCH(QStringList, captions);
        QFETCH(QString, storageTint);
        QFETCH(double, memoryFraction);
        const auto list = VitalsRules::gauges(stats);
        QCOMPARE(list.size(), 3);
        QStringList gotCenters, gotCaptions;
        for (const auto &g : list) {
            gotCenters << g.center;
            gotCaptions << g.caption;
        }
        QCOMPARE(gotCenters, centers);
        QCOMPARE(gotCaptions, captions);
        QCOMPARE(list.at(0).tint, QStringLiteral("orange"));
        QCOMPARE(list.at(1).tint, QStringLiteral("indigo"));
        QCOMPARE(list.at(1).fraction, memoryFraction);
        QCOMPARE(list.at(2).tint, storageTint);
    }

    // Power and uptime travel as QVariant because an invalid one can stand for "not known", which
    // must show as a dash and not as zero or an empty text.
    void tiles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QVariant>("watts");
        QTest::addColumn<int>("thermal");
        QTest::addColumn<QVariant>("uptime");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("alertColor");
        QTest::newRow("nothing known") << "en" << QVariant() << 0 << QVariant() << 0
                                       << QStringList{"\u2014", "Good", "\u2014", "0"} << "secondary";
        QTest::newRow("power and serious") << "en" << QVariant(12.345) << 2 << QVariant("Up 2 hours") << 2
                                           << QStringList{"12.3 W", "Serious", "Up 2 hours", "2"} << "orange";
        QTest::newRow("German takes a comma") << "de" << QVariant(12.345) << 1 << QVariant() << 1
                                              << QStringList{"12,3 W", "Erhöht", "\u2014", "1"} << "orange";
        // A state outside the known range falls back to "Good" instead of an empty tile. The same
        // row checks that 0.04 W is a known value: it reads "0.0 W", not a dash.
        QTest::newRow("unknown thermal state") << "en" << QVariant(0.04) << 9 << QVariant() << 0
                                               << QStringList{"0.0 W", "Good", "\u2014", "0"} << "secondary";
    }
    void tiles()
    {
        QFETCH(QString, language);
        QFETCH(QVariant, watts);
        QFETCH(int, thermal);
        QFETCH(QVariant, uptime);
        QFETCH(int, alerts);
        QFETCH(QStringList, values);
        QFETCH(QString, alertColor);
        // The language must be in place before the rules run, because they return finished text:
        // 12.345 becomes "12.3 W" in English and "12,3 W" in German.
        AppSettings::shared().setLanguage(language);
        const auto list = VitalsRules::tiles(watts.isValid() ? std::optional<double>(watts.toDouble()) : std::nullopt,
                                             thermal,
                                             uptime.isValid() ? std::optional<QString>(uptime.toString()) : std::nullopt,
                                             alerts);
        QStringList got;
        for (const auto &t : list)
            got << t.value;
        QCOMPARE(got, values);
        // Index 1 is the thermal tile and index 3 the alerts tile, in the same order as the
        // expected values.
        QCOMPARE(list.at(1).iconColor, QStringLiteral("green")); // whatever the state
        QCOMPARE(list.at(3).iconColor, alertColor);
    }

    // An invalid variant means no readings at all, while a valid one may still hold a summary with
    // no sensor in it. Both must lead to an empty count and no rows.
    void sensors_data()
    {
        QTest::addColumn<QVariant>("temperatures");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("tints");
        QTest::newRow("no readings") << QVariant() << "" << QStringList() << QStringList() << QStringList();
        QTest::newRow("a summary without a sensor shows no 0 °C")
            << QVariant::fromValue(readings(std::nullopt, std::nullopt, 0)) << "" << QStringList() << QStringList()
            << QStringList();
        // 69.6 shows as 70°C but stays teal, while an exact 70.0 in the next row is orange: the
        // tint is chosen before rounding. The peak has a row of its own after the processor.
        QTest::newRow("cpu and peak only") << QVariant::fromValue(readings(69.6, 85.0, 3)) << "3 sensors"
                                           << QStringList{"md.sensor.cpu", "md.info.peak"}
                                           << QStringList{"70°C", "85°C"} << QStringList{"teal", "red"};
        QTest::newRow("70 is orange, 110 fills") << QVariant::fromValue(readings(70.0, 110.0, 2)) << "2 sensors"
                                                 << QStringList{"md.sensor.cpu", "md.info.peak"}
                                                 << QStringList{"70°C", "110°C"} << QStringList{"orange", "red"};
    }
    void sensors()
    {
        QFETCH(QVariant, temperatures);
        QFETCH(QString, count);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(QStringList, tints);
        std::optional<TemperatureReadings> t;
        if (temperatures.isValid())
            t = temperatures.value<TemperatureReadings>();
        QCOMPARE(VitalsRules::sensorCountText(t), count);
        // Both functions must agree on what counts as having temperatures; otherwise the sheet
        // could show a header count above an empty list, or the reverse.
        QCOMPARE(VitalsRules::hasTemperatures(t), !count.isEmpty());
        const auto rows = VitalsRules::sensorRows(t);
        QStringList gotKeys, gotValues, gotTints;
        for (const auto &r : rows) {
            gotKeys << r.key;
            gotValues << r.value;
            gotTints << r.tint;
            // Guards the bar against running past its track, which matters for the 110 °C row.
            QVERIFY(r.fraction <= 1.0);
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotValues, values);
        QCOMPARE(gotTints, tints);
    }

    // The level is a fraction from 0 to 1. The rows around 99% fix the rounding: 0.994 stays at
    // 99%, and 0.995 already reads 100%.
    void battery_data()
    {
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<QString>("charge");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no battery never reads On battery") << QVariant() << false << ""
                                                           << QStringList{"Status: No battery"};
        QTest::newRow("charging, 0.125") << QVariant(0.125) << true << "13%" << QStringList{"Status: Charging"};
        QTest::newRow("on battery, 0.994") << QVariant(0.994) << false << "99%" << QStringList{"Status: On battery"};
        QTest::newRow("0.995 rounds up") << QVariant(0.995) << false << "100%"
                                         << QStringList{"Status: On battery"};
    }
    void battery()
    {
        QFETCH(QVariant, level);
        QFETCH(bool, charging);
        QFETCH(QString, charge);
        QFETCH(QStringList, rows);
        SystemStats s;
        if (level.isValid())
            s.batteryLevel = level.toDouble();
        s.batteryCharging = charging;
        // A missing battery gives no charge text, and value_or turns that into the empty text the
        // table expects.
        QCOMPARE(VitalsRules::chargeText(s).value_or(QString()), charge);
        QStringList got;
        // With default details and no remaining time only the status row is left. Keys are
        // translated here because the rows carry keys, not finished labels.
        for (const auto &r : VitalsRules::batteryRows(s, MenuDetails()))
            got << localized(r.key) + QStringLiteral(": ") + r.value;
        QCOMPARE(got, rows);

        // The remaining time, health and cycles join only when known.
        s.batteryTimeRemaining = QStringLiteral("2:10 remaining");
        QCOMPARE(VitalsRules::batteryRows(s, fullDetails()).size(), 4);
        // Health comes third, after two other rows, so this also fixes the order. These two checks
        // run for every data row, the one without a battery included.
        QCOMPARE(VitalsRules::batteryRows(s, fullDetails()).at(2).value, QStringLiteral("91%"));
    }

    // The vitals placement of the fan panel: the box stays without fans (no
    // "unavailable" text), the boost buttons wait while the controller is busy, a boost
    // swaps them for Restore with the minutes left in the header, and a helper that did
    // not start says so.
    void fanSection()
    {
        FanCalls fake;
        FanPanelModel panel(fake.actions(), nullptr);
        // The testers watch their model through the whole test and report a broken insert, remove
        // or change signal as a test failure, even where no line here looks at the rows.
        QAbstractItemModelTester fanRows(panel.fans(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        VitalsViewModel vm(fakeServices());
        QmlHarness qml;
        QQuickItem *view = qml.create("VitalsView",
                                      {{"vm", QVariant::fromValue(&vm)}, {"fanPanel", QVariant::fromValue(&panel)}},
                                      QSize(760, 1400));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setHeight(1400); // everything in sight
        qml.settle();
        QVERIFY(shownNamed(view, "fanBox"));
        QVERIFY(!shownNamed(view, "fanUnavailable"));
        // No fans: both boosts disabled, and the status line says why.
        QVERIFY(!findNamed(view, "fanMax")->isEnabled());
        QVERIFY(!findNamed(view, "fanMiddle")->isEnabled());
        QCOMPARE(findNamed(view, "fanStatus")->property("text").toString(), localized(QStringLiteral("md.fan.none")));
        QVERIFY(!shownNamed(view, "fanPowerRow"));
        qml.screenshot(view, "vitals-fans-none");
        // Fans whose speed cannot be set: the same, with their own reason.
        FanPanelModel::State fixed;
        fixed.fans = {fan(0, 2000)};
        fixed.controllable = false;
        panel.setState(fixed);
        qml.settle();
        QVERIFY(!findNamed(view, "fanMax")->isEnabled());
        QCOMPARE(findNamed(view, "fanStatus")->property("text").toString(),
                 QStringLiteral("No controllable fans detected on this computer."));
        // A click on the disabled button must not reach the controller, so nothing may be
        // recorded.
        clickCentre(findNamed(view, "fanMax"));
        QVERIFY(fake.calls.isEmpty());

        // A fresh state, so controllable returns to its default instead of keeping false from the
        // block above; the enabled button below depends on that.
        FanPanelModel::State state;
        state.fans = {fan(0, 2000)};
        state.message = QStringLiteral("launch-failed");
        panel.setState(state);
        qml.settle();
        QVERIFY(findNamed(view, "fanMax")->isEnabled());
        QCOMPARE(findNamed(view, "fanStatus")->property("text").toString(), localized(QStringLiteral("md.fan.launchFailed")));
        clickCentre(findNamed(view, "fanMiddle"));
        // The middle button asks for half, 0.5. The fake only records the call and the panel does
        // not start boosting by itself, so the test supplies every following state.
        QCOMPARE(fake.calls, QStringList{"boost 0.5"});

        state.busy = true;
        panel.setState(state);
        qml.settle();
        QVERIFY(!findNamed(view, "fanMax")->isEnabled());
        // Busy blocks the boost buttons but not the choice of duration.
        QVERIFY(findNamed(view, "fanDuration")->isEnabled());

        state.busy = false;
        state.boosting = true;
        state.minutesLeft = 2;
        state.message = QStringLiteral("boosted");
        // Both values are shown with one decimal, 23.46 as 23.5 and 4.04 as +4.0, and the
        // difference carries its sign.
        state.powerWatts = 23.46;
        state.powerDelta = 4.04;
        panel.setState(state);
        qml.settle();
        QVERIFY(!shownNamed(view, "fanMax"));
        QVERIFY(shownNamed(view, "fanRestore"));
        QCOMPARE(findNamed(view, "fanPower")->property("text").toString(), QStringLiteral("23.5 W \u00B7 +4.0 W vs idle"));
        QCOMPARE(findNamed(findNamed(view, "fanHeader"), "sectionTrailing")->property("text").toString(),
                 QStringLiteral("Boosted \u00B7 2 min left"));
        clickCentre(findNamed(view, "fanRestore"));
        // Only the last entry is compared because the earlier "boost 0.5" is still in the list.
        QCOMPARE(fake.calls.last(), QStringLiteral("restore"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Alerts for cpu and then temperature: two rows in that order and a count of 2 in
    // orange; the clear button empties the list and leaves the kinds as they were.
    void alertsAndTheirClearButton()
    {
        int starts = 0;
        VitalsViewModel vm(fakeServices(&starts));
        QAbstractItemModelTester alertRows(vm.alerts(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester sensorRows(vm.sensors(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester deviceRows(vm.devices(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester gaugeRows(vm.gauges(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *view = qml.create("VitalsView", {{"vm", QVariant::fromValue(&vm)}}, QSize(760, 640));
        QVERIFY2(view, qPrintable(qml.report()));
        // Loading the view is what starts monitoring, and it must do so exactly once.
        QCOMPARE(starts, 1);
        // The string form is needed because dismissRequested is not a member of QQuickItem, the
        // static type of view, so there is no C++ signal to point to.
        QSignalSpy dismissed(view, SIGNAL(dismissRequested()));
        vm.setSample(fullSample(), fullDetails());
        vm.setDevices(devices());
        qml.settle();
        QVERIFY(!shownNamed(view, "alertsCard"));
        QCOMPARE(vm.tiles()->value("vitals.alerts", "value"), QVariant("0"));
        QCOMPARE(vm.tiles()->value("vitals.alerts", "iconColor"), QVariant("secondary"));

        // Fired at the shared centre and not at vm, so the rows and the tile checked below prove
        // that the view model follows the centre by itself.
        AlertCenter::shared().fire(AlertKind::cpu, QStringLiteral("The processor has been above 85 % for two minutes."));
        AlertCenter::shared().fire(AlertKind::temperature, QStringLiteral("The processor reached 97 °C."));
        qml.settle();
        QVERIFY(shownNamed(view, "alertsCard"));
        QCOMPARE(vm.alerts()->rowCount(), 2);
        QCOMPARE(vm.alerts()->rows().at(0).value("icon"), QVariant("cpu"));
        QCOMPARE(vm.alerts()->rows().at(1).value("icon"), QVariant("thermometer.high"));
        QCOMPARE(vm.tiles()->value("vitals.alerts", "value"), QVariant("2"));
        QCOMPARE(vm.tiles()->value("vitals.alerts", "iconColor"), QVariant("orange"));
        QCOMPARE(findNamed(view, "vitalsProcessor")->property("text").toString(), QStringLiteral("AMD Ryzen 7 7840U"));
        // Five named sensors and the peak from fullSample().
        QCOMPARE(vm.sensors()->rowCount(), 6);
        QCOMPARE(vm.devices()->value("CC-DD", "levelColor"), QVariant("orange"));

        clickCentre(findNamed(view, "clearAlerts"));
        qml.settle();
        // The button has to empty the shared centre and not just hide the card; the tile then
        // falls back to 0 through the same path that raised it to 2.
        QVERIFY(AlertCenter::shared().active().isEmpty());
        QVERIFY(!shownNamed(view, "alertsCard"));
        QCOMPARE(vm.tiles()->value("vitals.alerts", "value"), QVariant("0"));

        clickCentre(findNamed(view, "vitalsClose"));
        QCOMPARE(dismissed.count(), 1);
        // Asked at the end so that anything QML reported during the clicks counts too.
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The main window's sheet in a window lower than the panel: the sheet is cut to the
    // window and the body scrolls; the header stays.
    void clampedToASmallWindow()
    {
        // The sheet gets only the name of its view and no view model, unlike the other tests, so
        // it runs on the shared stores and the services set in initTestCase().
        const QByteArray source = R"(
import QtQuick
import Brinmoor
Item {
    width: 1024
    height: 560
    property alias sheet: sheet
    WindowSheet {
        id: sheet
        viewName: "VitalsView"
        clear: true
    }
}
)";
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(source, {}, QSize(1024, 560));
        QVERIFY2(root, qPrintable(qml.report()));
        QObject *sheet = root->property("sheet").value<QObject *>();
        QVERIFY(sheet->property("available").toBool());
        QMetaObject::invokeMethod(sheet, "open");
        qml.settle(200);
        // 560 high less 40 leaves 520, while the width keeps its full 760 because 1024 has room
        // for it.
        QCOMPARE(sheet->property("height").toDouble(), 520.0);
        QCOMPARE(sheet->property("width").toDouble(), 760.0);
        QList<QQuickItem *> all;
        // The walk starts at the window's content item and not at root, so it also finds a sheet
        // whose items are parented outside root.
        visualTree(qml.window()->contentItem(), all);
        QQuickItem *body = nullptr;
        for (QQuickItem *item : std::as_const(all))
            if (item->objectName() == QLatin1String("vitalsBody"))
                body = item;
        QVERIFY(body);
        // Content taller than the body, together with interactive, is what makes the cut part
        // reachable by scrolling.
        QVERIFY(body->height() < body->property("contentHeight").toDouble());
        QVERIFY(body->property("interactive").toBool());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The row name becomes part of the picture's file name, so it has to stay unique. The last
    // column chooses between a laptop with everything and a bare desktop.
    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("full");
        QTest::newRow("light-en") << "Light" << "en" << true;
        QTest::newRow("dark-en") << "Dark" << "en" << true;
        QTest::newRow("light-de") << "Light" << "de" << true;
        QTest::newRow("dark-de-desktop") << "Dark" << "de" << false;
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(bool, full);
        // Theme and language are set before the models and the view are made, so the first picture
        // already shows them.
        AppSettings::shared().setThemeRaw(theme);
        AppSettings::shared().setLanguage(language);
        VitalsViewModel vm(fakeServices());
        FanCalls fake;
        FanPanelModel panel(fake.actions(), nullptr);
        if (full) {
            SystemStats s = fullSample();
            s.thermalState = 1;
            vm.setSample(s, fullDetails());
            vm.setDevices(devices());
            // The power tile and the fan panel are fed separately, so the same 23.46 W is given to
            // both to keep the picture consistent.
            vm.setPower(23.46);
            FanPanelModel::State fans;
            // One fan turning with a known duty and one standing still without a duty, to show
            // both kinds of row.
            fans.fans = {fan(0, 2480, 0.46), fan(1, 0)};
            fans.powerWatts = 23.46;
            panel.setState(fans);
            AlertCenter::shared().fire(AlertKind::disk, QStringLiteral("Only 8 GB left on the home volume."));
        } else {
            // A desktop: no battery, no accessories, no readable sensor.
            SystemStats s = sampleOf(2'000'000'000'000, 1'400'000'000'000, 5'100'000'000, 32'000'000'000, 0.08);
            vm.setSample(s, MenuDetails());
        }
        QmlHarness qml;
        QQuickItem *view = qml.create(
            "VitalsView", {{"vm", QVariant::fromValue(&vm)}, {"fanPanel", QVariant::fromValue(&panel)}}, QSize(760, 640));
        QVERIFY2(view, qPrintable(qml.report()));
        qml.settle(100);
        // Ties each picture to its data: the alerts card belongs to the full machine, and the two
        // empty-state texts to the desktop.
        QCOMPARE(shownNamed(view, "alertsCard"), full);
        QCOMPARE(shownNamed(view, "sensorsNone"), !full);
        QCOMPARE(shownNamed(view, "noDevices"), !full);
        const QString name = QStringLiteral("vitals-") + QString::fromLatin1(QTest::currentDataTag());
        qml.screenshot(view, name);
        // The rest of the body, scrolled to its end.
        QQuickItem *body = findNamed(view, "vitalsBody");
        // The furthest scroll position is the content height less the visible height. At zero or
        // below everything already fits, and a second picture would only repeat the first.
        const double end = body->property("contentHeight").toDouble() - body->height();
        if (end > 0) {
            body->setProperty("contentY", end);
            qml.settle();
            qml.screenshot(view, name + QStringLiteral("-end"));
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The moc file has to be included here because the Q_OBJECT class is defined in this source and
// not in a header.
BRINMOOR_TEST_MAIN(TestVitalsSheet)
#include "tst_vitals_sheet.moc"
