/*
 * Fills a throwaway sysfs-like tree through FanFixture, points a sensor source at its root and
 * compares what comes back with the value expected for that row. Each data row carries a function
 * that builds its tree, and the test body runs it on its own fixture before creating the source.
 * Fan readings go through the shared FanController, so those tests first install their sources in
 * Service, and cleanup() takes them out again. Controllability and system power are asked of the
 * source object directly.
 */
#include "FanFixture.h"
#include "TestMain.h"

#include "monitor/FanController.h"
#include "monitor/HwmonSMC.h"
#include "platform/FanSource.h"
#include "platform/SystemPower.h"

namespace {

// Flattens a fan list into one string, so a single comparison covers each field and a failure
// shows the whole reading. The order is index:actual/min/max/target/mode/duty. Duty is rounded to
// three decimals, and a dash means the fan has none. An empty list gives an empty string.
QString describe(const QList<FanStatus> &fans)
{
    QStringList parts;
    for (const FanStatus &f : fans)
        parts << QStringLiteral("%1:%2/%3/%4/%5/%6/%7")
                     .arg(f.index)
                     .arg(f.actualRPM)
                     .arg(f.minRPM)
                     .arg(f.maxRPM)
                     .arg(f.targetRPM)
                     .arg(f.manual ? QStringLiteral("manual") : QStringLiteral("auto"))
                     .arg(f.duty ? QString::number(*f.duty, 'f', 3) : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

using Build = std::function<void(FanFixture &)>;

} // namespace

// Lets QtTest store the function in a data column. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Build)

class TestFanSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each data row. The services are global while the fixture is local to
    // the test, so a source left installed would carry a root from a finished row into the next
    // one.
    void cleanup()
    {
        Service<FanSource>::set(nullptr);
        Service<SystemPower>::set(nullptr);
    }

    // Fans read through the controller's keys from a hwmon tree, with the fallbacks
    // for values a driver does not offer.
    void readsFans_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QString>("fans");
        QTest::newRow("every attribute") << Build([](FanFixture &fx) {
            // The values are fan number, speed, minimum, maximum, target, pwm, pwm_enable and
            // whether pwm is writable. Duty is pwm over 255, so 128 gives 0.502, and pwm_enable 1
            // reads as manual. Fan 1 gets index 0.
            fx.genericFan("hwmon2", "nct6798", {1, 1200, 400, 3000, 1500, 128, 1, true});
        }) << "0:1200/400/3000/1500/manual/0.502";
        // A missing minimum becomes 0 and a missing target takes the measured speed, here 2900.
        QTest::newRow("no min, no target, no pwm_enable, no pwm") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "thinkpad", {1, 2900, std::nullopt, 5000, std::nullopt, std::nullopt, std::nullopt, false});
        }) << "0:2900/0/5000/2900/auto/-";
        QTest::newRow("automatic mode 2 is not manual") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "it8686", {1, 800, 0, 0, 800, 255, 2, true});
        }) << "0:800/0/0/800/auto/1.000";
        QTest::newRow("Apple's driver, attributes in device/") << Build([](FanFixture &fx) {
            fx.appleFan("hwmon1", {1, 2160, 1200, 6200, 3000, 1});
            // A target that is present is kept even when it differs from the speed: 2000 against
            // 1999.
            fx.appleFan("hwmon1", {2, 1999, std::nullopt, std::nullopt, 2000, 0});
        }) << "0:2160/1200/6200/3000/manual/- 1:1999/0/0/2000/auto/-";
        // Sorting names as plain text would put hwmon10 before hwmon2, and fan 3 is created before
        // fan 1, so neither text order nor creation order gives this result. Indexes run on across
        // chips.
        QTest::newRow("chips in natural order, fans by number") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon10", "amdgpu", {1, 1000, 0, 3300, std::nullopt, 60, 2, true});
            fx.genericFan("hwmon2", "nct6798", {3, 700, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
            fx.genericFan("hwmon2", "nct6798", {1, 900, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
        }) << "0:900/0/0/900/auto/- 1:700/0/0/700/auto/- 2:1000/0/3300/1000/auto/0.235";
        // The unreadable fan still uses up index 1, so the fan after it stays at 2 instead of
        // moving down.
        QTest::newRow("a fan whose speed cannot be read is left out") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "nct6798", {1, 900, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
            fx.file("sys/class/hwmon/hwmon2/fan2_input", "garbage\n");
            fx.genericFan("hwmon2", "nct6798", {3, 600, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
        }) << "0:900/0/0/900/auto/- 2:600/0/0/600/auto/-";
        QTest::newRow("a sleeping graphics card is not woken") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "nct6798", {1, 900, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
            // The card has complete readings, so only its suspended state can explain why it is
            // missing from the result.
            fx.genericFan("hwmon5", "amdgpu", {1, 0, 0, 3300, std::nullopt, 0, 2, true});
            fx.file("sys/class/hwmon/hwmon5/device/power/runtime_status", "suspended\n");
        }) << "0:900/0/0/900/auto/-";
        QTest::newRow("no hardware monitors") << Build([](FanFixture &fx) { fx.folder("sys/class"); }) << "";
        QTest::newRow("a link in place of an attribute is not read") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "nct6798", {1, 900, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
            // The link's target holds a valid number, so a maximum of 0 shows that the link was
            // refused, not that parsing failed.
            fx.file("elsewhere", "4000\n");
            fx.symlink("sys/class/hwmon/hwmon2/fan1_max", fx.path("elsewhere"));
        }) << "0:900/0/0/900/auto/-";
    }
    void readsFans()
    {
        QFETCH(Build, build);
        QFETCH(QString, fans);
        FanFixture fx;
        build(fx);
        Service<FanSource>::set(std::make_unique<HwmonFanSource>(fx.root()));
        Service<SystemPower>::set(std::make_unique<SysfsSystemPower>(fx.root()));
        QCOMPARE(describe(FanController::shared().readFans()), fans);
    }

    // More than ten fans: the keys have one digit, so the first ten are read.
    void atMostTenFans()
    {
        FanFixture fx;
        for (int n = 1; n <= 12; ++n)
            fx.genericFan("hwmon2", "big", {n, 100 * n, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
        Service<FanSource>::set(std::make_unique<HwmonFanSource>(fx.root()));
        const QList<FanStatus> fans = FanController::shared().readFans();
        QCOMPARE(fans.size(), 10);
        // Each speed is 100 times the fan number, so 1000 proves that fans 1 to 10 were kept in
        // numeric order. Text order (1, 10, 11, 12, 2 and so on) would end at fan 7 with 700.
        QCOMPARE(fans.last().actualRPM, 1000.0);
    }

    // Control needs both a writable pwm and a mode attribute; the generic rows take away one
    // condition at a time.
    void controllable_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<bool>("controllable");
        QTest::newRow("writable pwm and mode") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "nct6798", {1, 1200, std::nullopt, std::nullopt, std::nullopt, 100, 2, true});
        }) << true;
        QTest::newRow("read-only pwm") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "nct6798", {1, 1200, std::nullopt, std::nullopt, std::nullopt, 100, 2, false});
        }) << false;
        QTest::newRow("pwm without a mode") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "nct6798", {1, 1200, std::nullopt, std::nullopt, std::nullopt, 100, std::nullopt, true});
        }) << false;
        QTest::newRow("tachometer only") << Build([](FanFixture &fx) {
            fx.genericFan("hwmon2", "nct6798", {1, 1200, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true});
        }) << false;
        QTest::newRow("Apple's driver") << Build([](FanFixture &fx) { fx.appleFan("hwmon1", {}); }) << true;
    }
    void controllable()
    {
        QFETCH(Build, build);
        QFETCH(bool, controllable);
        FanFixture fx;
        build(fx);
        HwmonFanSource source(fx.root());
        QCOMPARE(source.controllable(), controllable);
    }

    void systemPower_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<double>("watts"); // -1: none
        // Power is given in microwatts, so 31250000 reads as 31.25.
        QTest::newRow("power meter") << Build([](FanFixture &fx) { fx.powerMeter("hwmon4", 31250000); }) << 31.25;
        QTest::newRow("battery discharging") << Build([](FanFixture &fx) {
            fx.powerSupply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"power_now", "9870000"}});
        }) << 9.87;
        QTest::newRow("battery without power_now") << Build([](FanFixture &fx) {
            // Power is derived from microamps and microvolts: 1.5 A times 12 V is 18 W.
            fx.powerSupply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"current_now", "1500000"}, {"voltage_now", "12000000"}});
        }) << 18.0;
        QTest::newRow("two batteries add up") << Build([](FanFixture &fx) {
            fx.powerSupply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"power_now", "5000000"}});
            // A negative reading counts by its size, so 5 and 2.5 add up to 7.5 rather than
            // cancelling to 2.5.
            fx.powerSupply("BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"power_now", "-2500000"}});
        }) << 7.5;
        QTest::newRow("battery charging") << Build([](FanFixture &fx) {
            fx.powerSupply("BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"power_now", "20000000"}});
        }) << -1.0;
        QTest::newRow("a mouse's battery is not the machine's") << Build([](FanFixture &fx) {
            fx.powerSupply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"power_now", "300000"}});
        }) << -1.0;
        QTest::newRow("the meter before the battery") << Build([](FanFixture &fx) {
            // The meter replaces the battery figure; adding them would give 49.
            fx.powerMeter("hwmon4", 40000000);
            fx.powerSupply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"power_now", "9000000"}});
        }) << 40.0;
        QTest::newRow("a graphics card's power is not the machine's") << Build([](FanFixture &fx) {
            fx.file("sys/class/hwmon/hwmon5/name", "amdgpu\n");
            fx.file("sys/class/hwmon/hwmon5/power1_input", "55000000\n");
        }) << -1.0;
        QTest::newRow("nothing to read") << Build([](FanFixture &fx) { fx.folder("sys"); }) << -1.0;
    }
    void systemPower()
    {
        QFETCH(Build, build);
        QFETCH(double, watts);
        FanFixture fx;
        build(fx);
        const std::optional<double> read = SysfsSystemPower(fx.root()).readWatts();
        // A negative expectation stands for an empty optional, since the column holds a plain
        // double.
        if (watts < 0) {
            QCOMPARE(read, std::nullopt);
        } else {
            // QVERIFY returns from the test on failure, so the dereference below is not reached
            // without a value.
            QVERIFY(read);
            QCOMPARE(*read, watts);
        }
    }
};

BRINMOOR_TEST_MAIN(TestFanSources)
#include "tst_fan_sources.moc"
