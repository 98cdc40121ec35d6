/*
 * Checks the wording and numbers of the monitor detail panel, first as plain rule functions and
 * then as the QML items a user would see. Most tests are a pair of slots: the one ending in _data
 * lists rows of input and expected text, and its partner builds the input, calls the rule and
 * compares. The panel tests instead put hand-made state into a model, let the harness load and
 * settle the QML, and look items up by object name. Settings are shared between tests, so the
 * language goes back to English before every row.
 */
#include "FakeServices.h"
#include "FakeVolumeSource.h"
#include "MenuBarFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"

#include "menubar/detail/BatteryDevicesModel.h"
#include "menubar/detail/DetailFigures.h"
#include "menubar/detail/DeviceBatteryRules.h"
#include "menubar/detail/FanPanelModel.h"
#include "menubar/detail/FanPanelRules.h"
#include "menubar/detail/MonitorDetailViewModel.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QPointer>

using MonitorDetailState::Monitor;
namespace F = DetailFigures;

namespace {

// The panel's services with a volume list that is there at once and nothing started.
MonitorDetailViewModel::Services readyServices(const QList<VolumeInfo> &volumes)
{
    // The result does not depend on the computer running the test: the callbacks that start or
    // stop things are empty and the processor count is fixed at 8.
    MonitorDetailViewModel::Services s;
    s.startMonitoring = [] {};
    // The list is captured by value, so the lambda may outlive the caller's argument. The promise
    // can be a local because the future shares its result, and it has to be finished before the
    // return: a destroyed unfinished QPromise cancels its future.
    s.volumes = [volumes] {
        QPromise<QList<VolumeInfo>> promise;
        promise.start();
        promise.addResult(volumes);
        promise.finish();
        return promise.future();
    };
    s.startServers = [] {};
    s.stopServers = [] {};
    s.stopBluetooth = [] {};
    s.processorCount = [] { return 8; };
    return s;
}

// The count is given apart from the reading, so a test can build sensors that are present but have
// no hottest value. The hottest value is also used as the CPU's; a test that needs the two to
// differ sets cpu afterwards.
TemperatureReadings temperatures(std::optional<double> hottest, int count)
{
    TemperatureReadings t;
    t.hottest = hottest;
    t.cpu = hottest;
    t.sensorCount = count;
    return t;
}

// "Title=value", with "/colour" when the tile names one.
QStringList tileTexts(const QList<F::InfoTile> &tiles)
{
    // Turning the tiles into strings lets one list comparison check their number, order, titles,
    // values and colours together.
    QStringList out;
    for (const F::InfoTile &t : tiles)
        out << t.title + QLatin1Char('=') + t.value + (t.color.isEmpty() ? QString() : QLatin1Char('/') + t.color);
    return out;
}

// The duty is a fraction, not a percentage: 0.456 is shown as 46%. The fields for a fan held by
// hand keep their defaults, and rows that need them set them on the returned value.
FanStatus fanAt(int index, double rpm, double max, std::optional<double> duty = std::nullopt)
{
    FanStatus f;
    f.index = index;
    f.actualRPM = rpm;
    f.maxRPM = max;
    f.duty = duty;
    return f;
}

// The id is what rows are keyed by, and it also ends the row's object name: id "b" is found as
// "device_b".
BatteryDevice device(const QString &id, const QString &name, const QString &category, int percent)
{
    BatteryDevice d;
    d.id = id;
    d.name = name;
    d.category = category;
    d.percent = percent;
    return d;
}

// The loaded section inside a panel's Loader.
QQuickItem *loadedSection(QQuickItem *root, const QString &loader)
{
    // Taking value(0) of an empty list gives null instead of asserting, so a section that is not
    // shown for the current monitor comes back as null. Callers must test for that.
    QQuickItem *l = visibleNamed(root, loader).value(0);
    return l ? l->property("item").value<QQuickItem *>() : nullptr;
}

// False covers two cases, an item that exists but is hidden and one that was not created at all.
bool shown(QQuickItem *root, const QString &name)
{
    return !visibleNamed(root, name).isEmpty();
}

// The optional is dereferenced without a test, so raw must be one of the names fromRawValue knows.
// The data rows keep to those.
Monitor monitorNamed(const QString &raw)
{
    return *MonitorDetailState::fromRawValue(raw);
}

} // namespace

// The words of the detail panel: subtitles, drive health, memory pressure, the vitals
// of the sensors monitor and the information tiles, as rules and in the loaded panel.
class TestDetailFigures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first init(), so the fakes are in place before any row
    // builds a view model.
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        Service<VolumeSource>::set(std::make_unique<FakeVolumeSource>());
    }
    // Qt Test calls this before each data row as well as before each plain test. Several tests
    // switch to German, and without the language being set back the English texts expected by
    // later rows would not match.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // The values in a row are streamed in the order of the columns, and a type that differs from
    // its column aborts the run, hence the explicit types in other tables.
    void subtitle_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<bool>("withDetails");
        QTest::addColumn<QString>("subtitle");
        const SystemStats none;
        QTest::newRow("storage names the chosen volume") << "en" << "storage" << none << false << "Home";
        // Sizes count in thousands: 16,000,000,000 bytes is 16 GB. A used figure of 0 still gets a
        // unit, 0 KB.
        QTest::newRow("memory with none used") << "en" << "memory" << sampleOf(0, 0, 0, 16'000'000'000, 0) << false
                                               << "0 KB of 16 GB";
        // German changes both the word between the sizes and the decimal mark, so 1,500,000,000
        // bytes reads 1,5 GB.
        QTest::newRow("memory in German") << "de" << "memory" << sampleOf(0, 0, 1'500'000'000, 16'000'000'000, 0)
                                          << false << "1,5 GB von 16 GB";
        QTest::newRow("cpu before the details") << "en" << "cpu" << none << false << "Live";
        // The sample is the same empty one as in the row above. The uptime text in the details is
        // what replaces "Live".
        QTest::newRow("cpu shows the uptime") << "en" << "cpu" << none << true << "Up 3 days";
        SystemStats charging;
        // 0.999 must give 99%, not 100%: the level is cut off, so a battery that is not yet full
        // is not called full.
        charging.batteryLevel = 0.999;
        charging.batteryCharging = true;
        charging.batteryTimeRemaining = QStringLiteral("0:40 until full");
        QTest::newRow("battery truncates and appends the time")
            << "en" << "battery" << charging << false << QString::fromUtf8("99% · Charging · 0:40 until full");
        SystemStats discharging;
        // Rounding would give 46% here. With no remaining time set, the text ends after the state
        // and leaves no trailing separator.
        discharging.batteryLevel = 0.455;
        QTest::newRow("battery without a time") << "en" << "battery" << discharging << false
                                                << QString::fromUtf8("45% · On battery");
        QTest::newRow("no battery") << "en" << "battery" << none << false << "No battery";
        QTest::newRow("network") << "de" << "network" << none << false << QString::fromUtf8("Live-Netzwerkaktivität");
        // Readings that exist with a count of 0 are not the same as no readings at all. The first
        // say "0 sensors", the second "Sensors unavailable", so the rule has to look at the
        // optional before the count.
        SystemStats noReadings;
        noReadings.temperatures = temperatures({}, 0);
        QTest::newRow("sensors present without a reading") << "en" << "sensors" << noReadings << false << "0 sensors";
        QTest::newRow("sensors absent") << "en" << "sensors" << none << false << "Sensors unavailable";
    }
    void subtitle()
    {
        QFETCH(QString, language);
        QFETCH(QString, monitor);
        QFETCH(SystemStats, stats);
        QFETCH(bool, withDetails);
        // The language has to be set before the rule is called, since the rule picks its words at
        // that moment.
        AppSettings::shared().setLanguage(language);
        MenuDetails details;
        if (withDetails)
            details.uptimeText = QStringLiteral("Up 3 days");
        // The volume is passed for every monitor, although the storage row is the one whose
        // expected text names it. Its sizes do not appear in any subtitle.
        QTEST(F::subtitle(monitorNamed(monitor), stats, details, volume("Home", 1000, 10)), "subtitle");
    }

    // With no chosen volume there is no name to show, so the general word stands in.
    void storageSubtitleWithoutAVolume()
    {
        QCOMPARE(F::subtitle(Monitor::storage, SystemStats(), MenuDetails(), std::nullopt), QStringLiteral("Disk"));
    }

    // The status column is a QVariant because a QString column could not tell an absent status
    // from an empty one. Both end up as a dash, but they reach the rule as different inputs.
    void driveHealth_data()
    {
        QTest::addColumn<QVariant>("status"); // none: absent
        QTest::addColumn<QString>("word");
        QTest::newRow("Verified is Good") << QVariant("Verified") << "Good";
        QTest::newRow("Not Supported") << QVariant("Not Supported") << "Not supported";
        // Upper case input shows that the match ignores case.
        QTest::newRow("Failing") << QVariant("FAILING") << "Failing";
        // When both words occur, "verified" decides, so the order of the two tests inside the rule
        // matters.
        QTest::newRow("verified before failing") << QVariant("verified, was failing") << "Good";
        // This contains "Fail" but not "failing", so it matches no known word and passes through
        // with its own capitals.
        QTest::newRow("other words as they stand") << QVariant("About to Fail") << "About to Fail";
        QTest::newRow("empty") << QVariant("") << QString::fromUtf8("—");
        QTest::newRow("absent") << QVariant() << QString::fromUtf8("—");
    }
    void driveHealth()
    {
        QFETCH(QVariant, status);
        const std::optional<QString> smart = status.isValid() ? std::optional<QString>(status.toString()) : std::nullopt;
        QTEST(F::driveHealthText(smart), "word");
    }

    // Both limits belong to the higher level: 850 of 1000 is already high and 700 of 1000 already
    // elevated, while 699 is still good. A total of 0 has no share to work out and counts as good.
    // The expected values are text keys, so these rows do not depend on the language.
    void memoryPressure_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("key");
        QTest::newRow("exactly 85% is high") << qint64(850) << qint64(1000) << "md.pressure.high";
        QTest::newRow("exactly 70% is elevated") << qint64(700) << qint64(1000) << "md.pressure.elevated";
        QTest::newRow("just under 70%") << qint64(699) << qint64(1000) << "md.pressure.good";
        QTest::newRow("no total") << qint64(500) << qint64(0) << "md.pressure.good";
    }
    void memoryPressure()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, total);
        QTEST(F::memoryPressureKey(sampleOf(0, 0, used, total, 0)), "key");
    }

    // The tiles are listed in display order, and a colour follows the value just where the tile
    // names one.
    void infoTiles_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<SystemStats>("stats");
        QTest::addColumn<MenuDetails>("details");
        QTest::addColumn<QVariant>("volumeTotal"); // none: no chosen volume; 96 % of it used
        QTest::addColumn<QStringList>("tiles");
        const SystemStats none;
        const MenuDetails nothing;
        // One set of details with every figure filled in is shared by several monitors, which
        // shows that each picks out its own figures and ignores the rest.
        MenuDetails all;
        all.smartStatus = QStringLiteral("Verified");
        all.swapUsedBytes = 1'500'000;
        all.uptimeText = QStringLiteral("Up 3 days");
        all.loadAverage = QStringLiteral("1.92 2.10 2.35");
        all.batteryHealthPercent = 100;
        // Zero cycles is a known value and must be shown as 0. An unset count gives a dash.
        all.batteryCycleCount = 0;

        // A missing volume counts as having space: the total falls back to 0 KB and the space tile
        // stays green instead of warning.
        QTest::newRow("storage without a volume or status")
            << "storage" << none << nothing << QVariant()
            << QStringList{QString::fromUtf8("Drive health=—"), "Space=Good/green", "Total=0 KB"};
        // The test leaves a twenty-fifth of the volume free, here 20.48 GB of 512 GB. That is 96%
        // used, enough for Critical.
        QTest::newRow("storage volume nearly full")
            << "storage" << none << all << QVariant(qint64(512'000'000'000))
            << QStringList{"Drive health=Good", "Space=Critical/red", "Total=512 GB"};
        QTest::newRow("memory all used, no swap figure")
            << "memory" << sampleOf(0, 0, 8'000'000'000, 8'000'000'000, 0) << nothing << QVariant()
            << QStringList{"Swap=0 KB", "Free=0 KB", "Pressure=High"};
        // Used is 1 GB above the total, so a plain subtraction would give -1 GB. The free figure
        // stops at 0. The known swap of 1,500,000 bytes reads 1.5 MB.
        QTest::newRow("memory used above total, swap known")
            << "memory" << sampleOf(0, 0, 9'000'000'000, 8'000'000'000, 0) << all << QVariant()
            << QStringList{"Swap=1.5 MB", "Free=0 KB", "Pressure=High"};
        QTest::newRow("memory calm") << "memory" << sampleOf(0, 0, 4'000'000'000, 16'000'000'000, 0) << nothing
                                     << QVariant() << QStringList{"Swap=0 KB", "Free=12 GB", "Pressure=Good"};
        // Just the first of the three load averages is shown. A CPU share of 0.5 is already Busy,
        // and the next CPU row has 0.8 as High.
        QTest::newRow("cpu with details") << "cpu" << sampleOf(0, 0, 0, 0, 0.5) << all << QVariant()
                                          << QStringList{"Uptime=Up 3 days", "Load=1.92", "State=Busy"};
        // A load text made of spaces has no first number to take, so it must be treated like a
        // missing one and give a dash, not an empty tile.
        MenuDetails blankLoad;
        blankLoad.loadAverage = QStringLiteral("   ");
        QTest::newRow("cpu before the details")
            << "cpu" << sampleOf(0, 0, 0, 0, 0.8) << blankLoad << QVariant()
            << QStringList{QString::fromUtf8("Uptime=—"), QString::fromUtf8("Load=—"), "State=High"};
        QTest::newRow("battery unknown") << "battery" << none << nothing << QVariant()
                                         << QStringList{QString::fromUtf8("Health=—"), QString::fromUtf8("Cycles=—"),
                                                        QString::fromUtf8("Time=—")};
        SystemStats onBattery;
        onBattery.batteryLevel = 0.5;
        onBattery.batteryTimeRemaining = QStringLiteral("1:30 left");
        QTest::newRow("battery new, no cycles yet")
            << "battery" << onBattery << all << QVariant()
            << QStringList{"Health=100%", "Cycles=0", "Time=1:30 left"};
        QTest::newRow("sensors unavailable")
            << "sensors" << none << nothing << QVariant()
            << QStringList{"Sensors=0", QString::fromUtf8("Peak=—"), "Thermal=Good"};
        // 54.5 is exactly half and goes up to 55. The thermal state is a number that the rule
        // turns into a word: 2 is Serious here and 3 is Critical below.
        SystemStats warm;
        warm.temperatures = temperatures(54.5, 4);
        warm.thermalState = 2;
        QTest::newRow("sensors peak rounds half up, throttled")
            << "sensors" << warm << nothing << QVariant()
            << QStringList{"Sensors=4", QString::fromUtf8("Peak=55°C"), "Thermal=Serious"};
        // 54.49 stays at 54, the other side of the rounding limit. State 9 has no word of its own
        // and falls back to Good.
        SystemStats mild;
        mild.temperatures = temperatures(54.49, 1);
        mild.thermalState = 9;
        QTest::newRow("sensors peak rounds down, unknown state is nominal")
            << "sensors" << mild << nothing << QVariant()
            << QStringList{"Sensors=1", QString::fromUtf8("Peak=54°C"), "Thermal=Good"};
        // The count and the peak are independent: two sensors are still reported when neither
        // supplies a hottest value.
        SystemStats noHottest;
        noHottest.temperatures = temperatures({}, 2);
        noHottest.thermalState = 3;
        QTest::newRow("sensors without a hottest reading")
            << "sensors" << noHottest << nothing << QVariant()
            << QStringList{"Sensors=2", QString::fromUtf8("Peak=—"), "Thermal=Critical"};
        // Full details are passed on purpose: the empty list comes from the monitor, not from
        // missing figures.
        QTest::newRow("network has no row") << "network" << none << all << QVariant() << QStringList{};
    }
    void infoTiles()
    {
        QFETCH(QString, monitor);
        QFETCH(SystemStats, stats);
        QFETCH(MenuDetails, details);
        QFETCH(QVariant, volumeTotal);
        std::optional<VolumeInfo> chosen;
        // Free space is derived from the total, so a row gives one number. 1/25 free leaves 96%
        // used whatever the size.
        if (volumeTotal.isValid())
            chosen = volume("Data", volumeTotal.toLongLong(), volumeTotal.toLongLong() / 25);
        QTEST(tileTexts(F::infoTiles(monitorNamed(monitor), stats, details, chosen)), "tiles");
    }

    // The drive and pressure always; battery health, cycles and uptime only when known.
    void vitalsItems_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("everything known")
            << true
            << QStringList{"Drive health=Failing/accent", "Pressure=Elevated/purple", "Health=87%/green",
                           "Cycles=212/teal", "Uptime=Up 5 days/orange"};
        // The drive row stays even without a status and shows a dash, whereas an unknown battery
        // or uptime row is dropped altogether.
        QTest::newRow("no battery, no uptime yet")
            << false << QStringList{QString::fromUtf8("Drive health=—/accent"), "Pressure=Elevated/purple"};
    }
    void vitalsItems()
    {
        QFETCH(bool, known);
        MenuDetails details;
        if (known) {
            details.smartStatus = QStringLiteral("Failing");
            details.batteryHealthPercent = 87;
            details.batteryCycleCount = 212;
            details.uptimeText = QStringLiteral("Up 5 days");
        }
        QStringList got;
        // 750 of 1000 is 75%, between the limits of 70% and 85%, hence Elevated in both rows.
        for (const F::VitalsItem &item : F::vitals(sampleOf(0, 0, 750, 1000, 0), details)) {
            got << item.row.label + '=' + item.row.value + '/' + item.row.color;
            // The comparison below does not cover the explanation, so it is checked here for each
            // item.
            QVERIFY(!item.explanation.isEmpty());
        }
        QTEST(got, "items");
    }

    // The loaded panel: the tiles under the gauge for all but the network, the vitals
    // for the sensors only, the subtitle under the title. The lists change in place.
    void panelShowsTheFigures_data()
    {
        // The sensors row expects three vitals: the details carry an uptime but no battery
        // figures, which leaves drive health, pressure and uptime.
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("vitals");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("storage") << "storage" << 3 << 0 << "Home";
        QTest::newRow("memory") << "memory" << 3 << 0 << "4 GB of 16 GB";
        QTest::newRow("cpu") << "cpu" << 3 << 0 << "Up 5 days";
        QTest::newRow("battery") << "battery" << 3 << 0 << "No battery";
        QTest::newRow("network") << "network" << 0 << 0 << "Live network activity";
        QTest::newRow("sensors") << "sensors" << 3 << 3 << "Sensors unavailable";
    }
    void panelShowsTheFigures()
    {
        QFETCH(QString, monitor);
        QFETCH(int, tiles);
        QFETCH(int, vitals);
        QFETCH(QString, subtitle);
        // No volume is chosen by the test, so the panel has to start with the first in the list,
        // Home.
        MonitorDetailViewModel vm(readyServices({volume("Home", 1000, 500), volume("Backup", 4000, 40)}));
        // The testers are attached before any data arrives, so they see the rows being added as
        // well as later changes. In QtTest mode a broken model rule fails the running test.
        QAbstractItemModelTester tileTester(vm.figures()->infoTiles(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester vitalsTester(vm.figures()->vitals(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.setMonitorRaw(monitor);
        MenuDetails details;
        details.uptimeText = QStringLiteral("Up 5 days");
        vm.setSample(sampleOf(0, 0, 4'000'000'000, 16'000'000'000, 0.2), details, {});
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(detailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        // The volumes come through a future, so the test keeps the event loop turning until both
        // names have arrived. The subtitle and the storage tiles depend on them.
        QTRY_COMPARE(vm.volumeNames().size(), 2);
        qml.settle();
        QCOMPARE(visibleNamed(root, "detailSubtitle").value(0)->property("text").toString(), subtitle);
        QCOMPARE(visibleNamed(root, "infoGrid").size(), tiles ? 1 : 0);
        QCOMPARE(visibleNamed(root, "vitalsSection").size(), vitals ? 1 : 0);
        int shownTiles = 0;
        QList<QQuickItem *> all;
        visualTree(root, all);
        // isVisible() also takes hidden parents into account, so tiles inside a hidden grid are
        // not counted. The bool adds 0 or 1.
        for (QQuickItem *item : std::as_const(all))
            shownTiles += item->objectName().startsWith(QLatin1String("info_")) && item->isVisible();
        QCOMPARE(shownTiles, tiles);
        // The model itself must be empty for the other monitors; hiding the section alone would
        // not be enough.
        QCOMPARE(vm.figures()->vitals()->rowCount(), vitals);

        if (monitor == QLatin1String("storage")) {
            // Another volume: the tiles follow it, the same tile items stay.
            QList<QQuickItem *> totalTiles = visibleNamed(root, "info_md.info.total");
            QCOMPARE(totalTiles.size(), 1);
            // A QPointer turns null when its item is destroyed. If the model were reset on a
            // volume change, the tile would be rebuilt and the check after settling would fail.
            QPointer<QQuickItem> total = totalTiles.first();
            QCOMPARE(total->property("value").toString(), QStringLiteral("1 KB"));
            vm.setStorageVolume(QStringLiteral("Backup"));
            qml.settle();
            QVERIFY(total);
            QCOMPARE(total->property("value").toString(), QStringLiteral("4 KB"));
            // Backup has 40 of 4000 bytes free, so 99% is used. Home, at half full, is well below
            // that.
            QCOMPARE(vm.figures()->infoTiles()->value("md.info.space", "value").toString(),
                     QStringLiteral("Critical"));
            QCOMPARE(vm.figures()->subtitle(), QStringLiteral("Backup"));
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The items are deleted while the view model they are bound to still exists.
        delete root;
    }


    // Besides the speed text, the rows fix the bar's length and two colours, which do not all
    // follow the same condition.
    void fanSpeed_data()
    {
        QTest::addColumn<FanStatus>("fan");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("color");
        QTest::newRow("standing") << fanAt(0, 0, 3000) << "Auto" << 0.0 << "teal" << "secondary";
        // NaN reads as Auto in the same muted colour as a standing fan, but its bar fraction is 1
        // and not 0.
        QTest::newRow("not a number") << fanAt(0, qQNaN(), 3000) << "Auto" << 1.0 << "teal" << "secondary";
        // Without a maximum there is nothing to divide by, so the bar stays empty. The tint is
        // orange all the same, which shows that it is not worked out from the bar fraction.
        QTest::newRow("no maximum") << fanAt(0, 1200, 0) << "1200 rpm" << 0.0 << "orange" << "primary";
        // 2400 of 3000 is exactly 0.8 and still teal; one rpm more turns it orange.
        QTest::newRow("exactly 80% is teal") << fanAt(0, 2400, 3000) << "2400 rpm" << 0.8 << "teal" << "primary";
        QTest::newRow("above 80% is orange") << fanAt(0, 2401, 3000) << "2401 rpm" << 2401 / 3000.0 << "orange"
                                             << "primary";
        // 3500 / 3000 would be about 1.17, so the fraction is capped at 1 to keep the bar within
        // its track.
        QTest::newRow("above the maximum fills the bar") << fanAt(0, 3500, 3000) << "3500 rpm" << 1.0 << "orange"
                                                         << "primary";
        QTest::newRow("half rounds up") << fanAt(0, 899.5, 3000) << "900 rpm" << 899.5 / 3000 << "teal" << "primary";
        QTest::newRow("rounds down") << fanAt(0, 850.4, 3000) << "850 rpm" << 850.4 / 3000 << "teal" << "primary";
        QTest::newRow("with its drive") << fanAt(0, 900, 3000, 0.456) << QString::fromUtf8("900 rpm · 46%") << 0.3
                                        << "teal" << "primary";
        QTest::newRow("drive just above 1%") << fanAt(0, 900, 3000, 0.011) << QString::fromUtf8("900 rpm · 1%") << 0.3
                                             << "teal" << "primary";
        // The drive is added when it is above 0.01, not at it. 0.011 in the row above is therefore
        // shown, rounded to 1%.
        QTest::newRow("drive of 1% left out") << fanAt(0, 900, 3000, 0.01) << "900 rpm" << 0.3 << "teal" << "primary";
        // A fan held by hand says so, with the speed it is driven towards when known.
        FanStatus held = fanAt(0, 2100, 3000);
        // The row stores a copy of the fan, so setting a target afterwards changes the next row
        // and not this one.
        held.manual = true;
        QTest::newRow("held by hand") << held << QString::fromUtf8("2100 rpm · Manual") << 0.7 << "teal" << "primary";
        // A known target takes the place of the word Manual, and 2399.6 is rounded to 2400.
        held.targetRPM = 2399.6;
        QTest::newRow("held towards a target") << held << QString::fromUtf8("2100 rpm · Target 2400 rpm") << 0.7 << "teal"
                                               << "primary";
    }
    void fanSpeed()
    {
        QFETCH(FanStatus, fan);
        QTEST(FanPanelRules::speedText(fan), "speed");
        QFETCH(double, fraction);
        // The fractions are quotients of doubles, so they are compared with a small tolerance
        // instead of for exact equality.
        QVERIFY2(qAbs(FanPanelRules::barFraction(fan) - fraction) < 1e-9, qPrintable(QString::number(FanPanelRules::barFraction(fan))));
        QTEST(FanPanelRules::barTint(fan), "tint");
        QTEST(FanPanelRules::speedColor(fan), "color");
    }

    // The change against idle needs two things, a running boost and a known baseline; with either
    // missing, just the power is shown. It carries its sign even when it rounds to nothing: -0.04
    // reads -0.0.
    void fanPower_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("boosting");
        QTest::addColumn<QVariant>("delta");
        QTest::addColumn<QString>("text");
        QTest::newRow("a comma in German") << "de" << false << QVariant() << "12,3 W";
        QTest::newRow("no change shown when not boosting") << "en" << false << QVariant(4.04) << "12.3 W";
        QTest::newRow("boosting without a baseline") << "en" << true << QVariant() << "12.3 W";
        QTest::newRow("boosting, a tiny drop") << "en" << true << QVariant(-0.04)
                                               << QString::fromUtf8("12.3 W · -0.0 W vs idle");
        QTest::newRow("boosting in German") << "de" << true << QVariant(4.04)
                                            << QString::fromUtf8("12,3 W · +4,0 W gegenüber Leerlauf");
    }
    void fanPower()
    {
        QFETCH(QString, language);
        QFETCH(bool, boosting);
        QFETCH(QVariant, delta);
        AppSettings::shared().setLanguage(language);
        // An invalid QVariant becomes an empty optional, which keeps "no baseline" apart from a
        // change of 0.
        const std::optional<double> d = delta.isValid() ? std::optional<double>(delta.toDouble()) : std::nullopt;
        QTEST(FanPanelRules::powerText(12.345, boosting, d), "text");
    }

    // The panel: rows per fan, the boost buttons only while a boost can start, the
    // restore button only while one runs, the status sentence from the word.
    void fanPanel()
    {
        // The callbacks write to these locals by reference, so they are declared before the panel
        // and outlive it.
        QList<double> boosts;
        int restores = 0;
        QList<int> durations;
        // The callbacks are matched by position: boost, restore, duration. They just record, so
        // the panel's state changes when the test calls setState() and not as a result of a click.
        FanPanelModel panel({[&](double p) { boosts << p; }, [&] { ++restores; }, [&](int m) { durations << m; }},
                            nullptr);
        QAbstractItemModelTester tester(panel.fans(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *root = qml.create(QStringLiteral("DetailFanPanel"), {{"panel", QVariant::fromValue(&panel)}},
                                      QSize(364, 300));
        QVERIFY2(root, qPrintable(qml.report()));
        qml.settle();
        // No fans: both boosts disabled, and the status line says why.
        QVERIFY(!shown(root, "fanList"));
        // The buttons are still visible here, just disabled. They disappear later, while a boost
        // runs.
        QVERIFY(!visibleNamed(root, "fanBoostMax").first()->isEnabled());
        QVERIFY(!visibleNamed(root, "fanBoostMiddle").first()->isEnabled());
        QCOMPARE(visibleNamed(root, "fanStatus").first()->property("text").toString(),
                 QStringLiteral("No fans were found on this computer, so there is nothing to boost."));
        // Calling the model directly goes round the disabled button and shows that the model
        // itself refuses as well.
        panel.boostMax();
        QVERIFY(boosts.isEmpty());

        FanPanelModel::State state;
        // The second fan stands still, so the speed text at position 1 is expected to be Auto.
        state.fans = {fanAt(0, 1800, 3000, 0.5), fanAt(1, 0, 3000)};
        state.powerWatts = 23.46;
        // The change is already set but no boost is running, so the power line must stay at 23.5
        // W. It appears further down, once boosting is true.
        state.powerDelta = 4.04;
        state.durationMinutes = 5;
        state.busy = true;
        panel.setState(state);
        qml.settle();
        QVERIFY(shown(root, "fanList"));
        QCOMPARE(visibleNamed(root, "fan_0").size(), 1);
        QCOMPARE(visibleNamed(root, "fanSpeed").value(1)->property("text").toString(), QStringLiteral("Auto"));
        QCOMPARE(visibleNamed(root, "fanPowerText").first()->property("text").toString(), QStringLiteral("23.5 W"));
        QVERIFY(!visibleNamed(root, "fanBoostMiddle").first()->isEnabled()); // busy
        panel.setDurationMinutes(10); // the picker still works
        QCOMPARE(durations, QList<int>{10});

        // Fans whose speed cannot be set: still no boost, and the line says so.
        state.busy = false;
        state.controllable = false;
        panel.setState(state);
        // There is no settle() before these checks: the enabled state follows the model through
        // bindings, as part of setState().
        QVERIFY(!visibleNamed(root, "fanBoostMax").first()->isEnabled());
        QVERIFY(!visibleNamed(root, "fanBoostMiddle").first()->isEnabled());
        QCOMPARE(visibleNamed(root, "fanStatus").first()->property("text").toString(),
                 QStringLiteral("No controllable fans detected on this computer."));
        panel.boostMiddle();
        QVERIFY(boosts.isEmpty());

        state.controllable = true;
        panel.setState(state);
        QVERIFY(visibleNamed(root, "fanBoostMiddle").first()->isEnabled());
        QVERIFY(visibleNamed(root, "fanStatus").first()->property("text").toString().startsWith("Raises the fans"));
        // Invoking the signal skips the mouse and would work on a disabled button too, which is
        // why the enabled state is checked first. The middle button asks for 0.5 and the other for
        // 1.0.
        QMetaObject::invokeMethod(visibleNamed(root, "fanBoostMiddle").first(), "clicked");
        QMetaObject::invokeMethod(visibleNamed(root, "fanBoostMax").first(), "clicked");
        QCOMPARE(boosts, (QList<double>{0.5, 1.0}));

        // Taken before the update, so the later check can tell a changed row from a rebuilt one.
        QPointer<QQuickItem> firstRow = visibleNamed(root, "fan_0").first();
        state.boosting = true;
        state.minutesLeft = 2;
        state.message = QStringLiteral("boosted");
        // The duty is still 0.5 from the first state, so the text has the new speed with 50%.
        state.fans[0].actualRPM = 2900;
        panel.setState(state);
        qml.settle();
        QVERIFY(firstRow); // the row changed in place
        QCOMPARE(visibleNamed(root, "fanSpeed").first()->property("text").toString(),
                 QString::fromUtf8("2900 rpm · 50%"));
        QVERIFY(!shown(root, "fanBoostMax"));
        QVERIFY(!shown(root, "fanDuration"));
        QVERIFY(shown(root, "fanRestore"));
        QCOMPARE(visibleNamed(root, "fanBoostText").first()->property("text").toString(),
                 QString::fromUtf8("Boosted · 2 min left"));
        QCOMPARE(visibleNamed(root, "fanPowerText").first()->property("text").toString(),
                 QString::fromUtf8("23.5 W · +4.0 W vs idle"));
        QCOMPARE(visibleNamed(root, "fanStatus").first()->property("text").toString(),
                 QString::fromUtf8("Fans boosted — they return to Automatic on their own."));
        QMetaObject::invokeMethod(visibleNamed(root, "fanRestore").first(), "clicked");
        QCOMPARE(restores, 1);

        state.boosting = false;
        state.message = QStringLiteral("launch-failed");
        // Without a power reading the whole power line goes, even though the change against idle
        // is still set in the state.
        state.powerWatts.reset();
        panel.setState(state);
        qml.settle();
        QVERIFY(!shown(root, "fanPower"));
        QVERIFY(visibleNamed(root, "fanStatus").first()->property("text").toString().startsWith("Couldn't start"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Both limits are inclusive: 20 is already orange with a warning, and 10 already red. The text
    // colour has two steps where the bar has three, so it stays orange at 10. Values outside 0 to
    // 100 are printed as they come.
    void deviceLevels_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("level");
        QTest::newRow("21") << 21 << "green" << "secondary" << false << "21%";
        QTest::newRow("20") << 20 << "orange" << "orange" << true << "20%";
        QTest::newRow("11") << 11 << "orange" << "orange" << true << "11%";
        QTest::newRow("10") << 10 << "red" << "orange" << true << "10%";
        QTest::newRow("below 0") << -5 << "red" << "orange" << true << "-5%";
        QTest::newRow("above 100") << 105 << "green" << "secondary" << false << "105%";
    }
    void deviceLevels()
    {
        QFETCH(int, percent);
        QTEST(DeviceBatteryRules::levelColor(percent), "bar");
        QTEST(DeviceBatteryRules::levelTextColor(percent), "text");
        QTEST(DeviceBatteryRules::showsWarning(percent), "warning");
        QTEST(DeviceBatteryRules::levelText(percent), "level");
        // The fraction is not limited here either: -5 gives -0.05 and 105 gives 1.05.
        QCOMPARE(DeviceBatteryRules::barFraction(percent), percent / 100.0);
    }

    // The devices section: the count also at 0 with the empty note; rows keyed by id,
    // kept in the monitor's order and changed in place.
    void devicesSection()
    {
        // The section is loaded with an empty model first, so the step from the empty note to the
        // list is tested as well.
        BatteryDevicesModel devices(false, nullptr);
        QAbstractItemModelTester tester(&devices, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *root = qml.create(QStringLiteral("DetailDevicesSection"),
                                      {{"devices", QVariant::fromValue(&devices)}}, QSize(364, 300));
        QVERIFY2(root, qPrintable(qml.report()));
        qml.settle();
        QCOMPARE(visibleNamed(root, "devicesCount").first()->property("text").toString(), QStringLiteral("0"));
        QVERIFY(shown(root, "devicesNone"));
        QVERIFY(!shown(root, "devicesList"));

        // Mouse is exactly at the warning limit of 20 and Keyboard well above it, so one warning
        // is expected.
        devices.setDevices({device("a", "Keyboard", "Keyboard", 85), device("b", "Mouse", "mouse", 20)});
        qml.settle();
        QCOMPARE(visibleNamed(root, "devicesCount").first()->property("text").toString(), QStringLiteral("2"));
        QVERIFY(!shown(root, "devicesNone"));
        QCOMPARE(visibleNamed(root, "deviceWarning").size(), 1);
        QCOMPARE(devices.value("a", "symbol").toString(), QStringLiteral("keyboard"));
        // Held across the next setDevices(), which uses the same ids. The row must survive it, and
        // its warning must go because 60 is above the limit.
        QPointer<QQuickItem> mouse = visibleNamed(root, "device_b").first();
        devices.setDevices({device("a", "Keyboard", "Keyboard", 84), device("b", "Mouse", "mouse", 60)});
        qml.settle();
        QVERIFY(mouse);
        QCOMPARE(visibleNamed(root, "deviceWarning").size(), 0);
        // The first level shown belongs to Keyboard, so this checks the new value and the kept
        // order together.
        QCOMPARE(visibleNamed(root, "deviceLevel").first()->property("text").toString(), QStringLiteral("84%"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The row names matter beyond the test log, as they become part of the names of the
    // screenshots.
    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("monitor");
        QTest::newRow("light-en-sensors") << "Light" << "en" << "sensors";
        QTest::newRow("dark-de-sensors") << "Dark" << "de" << "sensors";
        QTest::newRow("dark-en-storage") << "Dark" << "en" << "storage";
        QTest::newRow("light-de-storage") << "Light" << "de" << "storage";
        QTest::newRow("light-en-battery") << "Light" << "en" << "battery";
        QTest::newRow("dark-de-cpu") << "Dark" << "de" << "cpu";
        QTest::newRow("light-de-memory") << "Light" << "de" << "memory";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(QString, monitor);
        // Theme and language are set before the view model and the QML are built, so the panel is
        // created with them.
        AppSettings::shared().setThemeRaw(theme);
        AppSettings::shared().setLanguage(language);
        MonitorDetailViewModel vm(readyServices({volume("Home", 512'000'000'000, 48'000'000'000),
                                                 volume("Backup", 2'000'000'000'000, 1'200'000'000'000)}));
        vm.setMonitorRaw(monitor);
        SystemStats s = sampleOf(512'000'000'000, 48'000'000'000, 11'200'000'000, 16'000'000'000, 0.57);
        TemperatureReadings t = temperatures(72.5, 9);
        // The helper had set this to the hottest value, 72.5. A lower one makes the CPU reading
        // differ from the peak.
        t.cpu = 61.5;
        t.ssd = 41.0;
        t.battery = 30.5;
        s.temperatures = t;
        s.thermalState = 1;
        s.batteryLevel = 0.82;
        s.batteryTimeRemaining = QStringLiteral("3:12 left");
        MenuDetails d;
        d.smartStatus = QStringLiteral("Verified");
        d.swapUsedBytes = 512'000'000;
        d.uptimeText = QStringLiteral("Up 2 days, 4:10");
        d.loadAverage = QStringLiteral("1.52 1.71 1.80");
        d.batteryHealthPercent = 91;
        d.batteryCycleCount = 212;
        QList<SparkPoint> history;
        // The curve is computed, so it is the same in every run. It swings between a CPU share of
        // 0.2 and 0.6.
        for (int i = 0; i < 40; ++i) {
            SparkPoint p;
            p.cpu = 0.4 + 0.2 * std::sin(i / 3.0);
            history.append(p);
        }
        vm.setSample(s, d, history);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(detailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        QTRY_COMPARE(vm.volumeNames().size(), 2);
        // The fans and accessories as the controller and the monitor would give them.
        FanPanelModel fans({}, nullptr);
        FanPanelModel::State fanState;
        fanState.fans = {fanAt(0, 2480, 5900, 0.42), fanAt(1, 0, 5600)};
        fanState.powerWatts = 23.46;
        fans.setState(fanState);
        BatteryDevicesModel devices(false, nullptr);
        devices.setDevices({device("1", "Keychron K3 Pro Keyboard with a long name", "Keyboard", 64),
                            device("2", "MX Master 3S", "Mouse", 18), device("3", "WH-1000XM4", "Headphones", 9)});
        // Not every monitor has both sections. For one that is not there the lookup gives null and
        // the model is not handed over.
        if (QQuickItem *fanPanel = loadedSection(root, "fanSection"))
            fanPanel->setProperty("panel", QVariant::fromValue(&fans));
        if (QQuickItem *devicesSection = loadedSection(root, "devicesSection"))
            devicesSection->setProperty("devices", QVariant::fromValue(&devices));
        qml.settle(600); // the ring's animation
        if (monitor == QLatin1String("sensors") || monitor == QLatin1String("battery")) {
            // The vitals and the accessories sit below the fold: the shot shows the
            // scrolled panel.
            QQuickItem *vitals = visibleNamed(root, monitor == QLatin1String("sensors") ? "vitalsSection"
                                                                                         : "devicesSection").value(0);
            QVERIFY(vitals);
            // Walks up the parents to the Flickable around the section. The class is matched by
            // name because QQuickFlickable has no public header.
            QQuickItem *scroller = vitals;
            while (scroller && !scroller->inherits("QQuickFlickable"))
                scroller = scroller->parentItem();
            QVERIFY(scroller);
            // Places the section 220 pixels below the top, so some of what comes before it stays
            // in the picture. A section at 300 scrolls to 80; one at 100 would give -120 and is
            // held at 0.
            scroller->setProperty("contentY", std::max(0.0, vitals->y() - 220));
            qml.settle();
        }
        // The row name makes each file name unique, for example detail-figures-dark-de-cpu.
        qml.screenshot(root, QStringLiteral("detail-figures-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so the generated moc code has to be
// included at the end, after the class is complete.
BRINMOOR_TEST_MAIN(TestDetailFigures)
#include "tst_detail_figures.moc"
