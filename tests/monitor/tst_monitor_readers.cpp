/*
 * Checks how the monitor turns /proc and /sys text into the figures it shows: processor load,
 * memory, temperatures, thermal state, battery, uptime and processes. Most cases write a small
 * fixture tree, read it through LinuxSystemSources and hand the raw values to a function of
 * MonitorReaders, so reader and calculation are tested together. CpuLoad and the process lists get
 * values built in memory, because they compare two readings. Compact layout strings describe
 * sensors and thermal zones, and the helpers below turn them into files. An absent result is
 * mapped to a marker such as -1, "-" or an empty text, so that it fits a table column.
 */
#include "FakeServices.h"
#include "SystemFixture.h"
#include "TestMain.h"
#include "TestTime.h"

#include "monitor/CpuLoad.h"
#include "monitor/MonitorReaders.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>

using namespace MonitorReaders;

// Lets a data column carry an optional estimate through QVariant.
Q_DECLARE_METATYPE(std::optional<BatteryEstimate>)

namespace {

// The dash keeps a missing sensor apart from a reading of 0. QString::number gives six significant
// digits, just enough for the 124.999 used below.
QString optText(const std::optional<double> &v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}

QString summaryText(const std::optional<TemperatureReadings> &r)
{
    // "none" means that there is no summary at all, as opposed to a summary in which some parts
    // are "-".
    if (!r)
        return QStringLiteral("none");
    return QStringLiteral("cpu=%1 gpu=%2 battery=%3 ssd=%4 board=%5 hottest=%6 count=%7")
        .arg(optText(r->cpu), optText(r->gpu), optText(r->battery), optText(r->ssd), optText(r->board),
             optText(r->hottest))
        .arg(r->sensorCount);
}

// "hwmon0:coretemp:55000/Package id 0,60000;hwmon1!:amdgpu:70000;zone:x86_pkg_temp:50000;bat:BAT0:312"
// A "!" after the folder marks a runtime-suspended device.
void buildSensors(SystemFixture &fx, const QString &layout)
{
    // Zones are numbered by their own counter, so their folders run from 0 wherever they stand in
    // the layout.
    int zone = 0;
    for (const QString &part : layout.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        if (f[0] == QLatin1String("zone")) {
            fx.thermalZone(zone++, f[1].toUtf8(), f[2].toLongLong());
        } else if (f[0] == QLatin1String("bat")) {
            // A power supply gives its temperature in tenths of a degree, hwmon in thousandths:
            // 312 here and 31200 there are both 31.2 °C.
            fx.powerSupply(f[1], {{"type", "Battery"}, {"present", "1"}, {"capacity", "50"}, {"temp", f[2].toUtf8()}});
        } else {
            QList<QPair<qint64, QByteArray>> temps;
            for (const QString &t : f[2].split(QLatin1Char(','))) {
                const QStringList vl = t.split(QLatin1Char('/'));
                // A reading without "/label" gets an empty label through value(1).
                temps.append({vl[0].toLongLong(), vl.value(1).toUtf8()});
            }
            QString folder = f[0];
            // The mark has to come off before the text is used as a folder name.
            const bool suspended = folder.endsWith(QLatin1Char('!'));
            if (suspended)
                folder.chop(1);
            fx.hwmon(folder, f[1].toUtf8(), temps, suspended);
        }
    }
}

// "61000|enabled|active=60000,passive=95000;…": per zone its temperature in m°C ("?"
// for an unreadable one), its mode (may be empty) and its trip points.
void buildThermalZones(SystemFixture &fx, const QString &layout)
{
    int zone = 0;
    for (const QString &part : layout.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, so in "99000||" the mode is present but empty and there are
        // no trip points.
        const QStringList f = part.split(QLatin1Char('|'));
        QList<QPair<QByteArray, qint64>> trips;
        for (const QString &t : f.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList tv = t.split(QLatin1Char('='));
            trips.append({tv[0].toUtf8(), tv[1].toLongLong()});
        }
        // Creates the zone's folder with a numeric temperature; the temp file is then overwritten
        // as text, which is what allows an unreadable one.
        fx.thermalZone(zone, "acpitz", 0);
        if (f[0] == QLatin1String("?"))
            fx.file(QStringLiteral("sys/class/thermal/thermal_zone%1/temp").arg(zone), "not a number\n");
        else
            fx.file(QStringLiteral("sys/class/thermal/thermal_zone%1/temp").arg(zone), f[0].toUtf8() + "\n");
        fx.thermalTrips(zone, trips, f.value(1).toUtf8());
        ++zone;
    }
}

QByteArray statLine(int pid, const QByteArray &name, quint64 utime, quint64 stime, qint64 rssPages)
{
    // Counted from the pid as field 1, utime is field 14, stime 15 and the resident pages 24. The
    // other numbers are filler that keeps these positions, so adding or dropping one shifts what
    // the parser reads.
    return QByteArray::number(pid) + " (" + name + ") S 1 1 1 0 -1 4194560 100 0 0 0 " + QByteArray::number(utime) + " "
         + QByteArray::number(stime) + " 0 0 20 0 1 0 100 1000000 " + QByteArray::number(rssPages)
         + " 18446744073709551615 0 0 0\n";
}

// Here ticks is already the sum of user and system time.
ProcessTimes proc(int pid, const QString &name, quint64 ticks, qint64 rss = 0)
{
    ProcessTimes p;
    p.pid = pid;
    p.name = name;
    p.ticks = ticks;
    p.residentBytes = rss;
    return p;
}

} // namespace

class TestMonitorReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Runs before every data row, not just every test function, so a language set by a German row
    // does not reach the next one.
    void init()
    {
        TestSandbox::current()->reset();
        UserDefaults::standard().setValue("app.language", "en");
    }

    void cpuLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<quint64>("user");
        QTest::addColumn<quint64>("nice");
        QTest::addColumn<quint64>("system");
        QTest::addColumn<quint64>("idle");
        // System time takes in the two interrupt fields, 30 + 60 + 70, and idle time takes in
        // waiting for I/O, 40 + 50. The eighth field, 80, is counted nowhere.
        QTest::newRow("full line") << QByteArray("cpu  10 20 30 40 50 60 70 80 0 0\ncpu0 1 1 1 1\n") << true
                                   << quint64(10) << quint64(20) << quint64(30 + 60 + 70) << quint64(40 + 50);
        // Four fields are the minimum; the later ones count as 0 when the line ends early, even
        // without a newline.
        QTest::newRow("four fields") << QByteArray("cpu 1 2 3 4") << true << quint64(1) << quint64(2) << quint64(3)
                                     << quint64(4);
        // Both counters are far beyond 32 bits, so a narrower type on the way would change them.
        QTest::newRow("64-bit counters") << QByteArray("cpu 9000000000000 0 0 18000000000000 0 0 0")
                                         << true << quint64(9000000000000) << quint64(0) << quint64(0)
                                         << quint64(18000000000000);
        QTest::newRow("three fields") << QByteArray("cpu 1 2 3\n") << false << quint64(0) << quint64(0)
                                      << quint64(0) << quint64(0);
        QTest::newRow("not a number") << QByteArray("cpu 1 x 3 4\n") << false << quint64(0) << quint64(0)
                                      << quint64(0) << quint64(0);
        QTest::newRow("negative") << QByteArray("cpu 1 -2 3 4\n") << false << quint64(0) << quint64(0)
                                  << quint64(0) << quint64(0);
        // The aggregate line must be named exactly "cpu"; "cpu0" is a single processor and may not
        // stand in for it.
        QTest::newRow("per-cpu line first") << QByteArray("cpu0 1 2 3 4\n") << false << quint64(0)
                                            << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << quint64(0) << quint64(0) << quint64(0) << quint64(0);
    }
    void cpuLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        SystemFixture fx;
        fx.file("proc/stat", text);
        const auto t = LinuxSystemSources(fx.root()).cpuTimes();
        QCOMPARE(t.has_value(), readable);
        // The remaining columns are mere placeholders when the line cannot be read.
        if (!readable)
            return;
        QTEST(t->user, "user");
        QTEST(t->nice, "nice");
        QTEST(t->system, "system");
        QTEST(t->idle, "idle");
    }

    void cpuLoadSequence()
    {
        auto times = [](quint64 user, quint64 nice, quint64 system, quint64 idle) {
            return std::optional<CpuTimes>(CpuTimes{user, nice, system, idle});
        };
        // Keeps the previous reading between calls, so the steps below build on each other and
        // cannot be reordered.
        CpuLoad load;
        QCOMPARE(load.update(times(100, 0, 100, 800)), 0.0);  // first reading
        QCOMPARE(load.update(times(100, 0, 100, 800)), 0.0);  // nothing passed: no division by zero
        // User 20, nice 10 and system 10 make 40 busy ticks against 10 idle ones, so 40 / 50 =
        // 0.8.
        QCOMPARE(load.update(times(120, 10, 110, 810)), 0.8); // busy 40 of 50
        QCOMPARE(load.update(std::nullopt), 0.0);             // unreadable: the sums stay
        QCOMPARE(load.update(times(150, 10, 110, 840)), 0.5); // spans the gap: 30 busy, 30 idle
        // A processor went offline: the aggregate idle went back; never a bogus 100 %.
        QCOMPARE(load.update(times(170, 10, 110, 500)), 0.0);
        QCOMPARE(load.update(times(170, 10, 110, 600)), 0.0);   // all idle
        // From 170 to 200 is 30 busy ticks with no idle ones. That comes out only if the reading
        // whose idle count fell to 500 became the new base; measured against the old 840, idle
        // would still have gone backwards.
        QCOMPARE(load.update(times(200, 10, 110, 600)), 1.0);   // all busy
    }

    void meminfo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("swap"); // -1: none
        const QByteArray full = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                                "MemAvailable:    6000000 kB\nBuffers:          100000 kB\n"
                                "Cached:          3000000 kB\nSwapTotal:       2000000 kB\n"
                                "SwapFree:        1500000 kB\n";
        // Used is total minus available, 16000000 - 6000000 kB. Swap in use is 2000000 - 1500000
        // kB.
        QTest::newRow("full") << full << qint64(10000000) * 1024 << qint64(16000000) * 1024 << qint64(500000) * 1024;
        // Without MemAvailable, free, buffers and cached stand in for it: 100 + 50 + 250 = 400,
        // which leaves 600 used. No swap lines means no swap figure, not 0.
        QTest::newRow("no MemAvailable (old kernel)")
            << QByteArray("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n")
            << qint64(600) * 1024 << qint64(1000) * 1024 << qint64(-1);
        QTest::newRow("no MemTotal") << QByteArray("MemFree: 100 kB\nMemAvailable: 200 kB\n") << qint64(0)
                                     << qint64(0) << qint64(-1);
        // 100 - 150 would be negative; the used figure stops at 0.
        QTest::newRow("available above total") << QByteArray("MemTotal: 100 kB\nMemAvailable: 150 kB\n")
                                               << qint64(0) << qint64(100) * 1024 << qint64(-1);
        // A line without a usable value is skipped and a later good one for the same key still
        // counts, giving 2000 - 500. SwapTotal 0 yields a real 0, unlike missing swap lines.
        QTest::newRow("short and broken lines")
            << QByteArray("MemTotal:\nMemTotal: 2000 kB\nJunk\n: 5 kB\nMemAvailable: x kB\nMemAvailable: 500 kB\n"
                          "SwapTotal: 0 kB\nSwapFree: 0 kB")
            << qint64(1500) * 1024 << qint64(2000) * 1024 << qint64(0);
        QTest::newRow("empty") << QByteArray() << qint64(0) << qint64(0) << qint64(-1);
    }
    void meminfo()
    {
        QFETCH(QByteArray, text);
        SystemFixture fx;
        fx.meminfo(text);
        const MemoryInfo info = LinuxSystemSources(fx.root()).memory();
        const auto [used, total] = memoryFigures(info);
        QTEST(used, "used");
        QTEST(total, "total");
        QTEST(swapUsed(info).value_or(-1), "swap");
    }

    void temperatures_data()
    {
        QTest::addColumn<QString>("sensors");
        QTest::addColumn<QString>("summary");
        QTest::newRow("processor takes the maximum")
            << "hwmon0:coretemp:50000/Package id 0,60000/Core 0,55000/Core 1"
            << "cpu=60 gpu=- battery=- ssd=- board=- hottest=60 count=3";
        QTest::newRow("AMD Tctl") << "hwmon3:k10temp:71250/Tctl"
                                  << "cpu=71.25 gpu=- battery=- ssd=- board=- hottest=71.25 count=1";
        // Covers one sensor per category plus the wireless chip, which has none: it raises the
        // count to 6 but shows up under no part.
        QTest::newRow("every category")
            << "hwmon0:acpitz:30000;hwmon1:nvme:40000/Composite;hwmon2:amdgpu:70000/edge;hwmon3:coretemp:65000;"
               "hwmon4:iwlwifi_1:45000;bat:BAT0:312"
            << "cpu=65 gpu=70 battery=31.2 ssd=40 board=30 hottest=70 count=6";
        // A reading counts when it lies above 0 and below 125 °C. Of four values only 124999
        // passes, so the drive at -5 leaves "-" behind and the count is 1.
        QTest::newRow("0 and 125 ignored, just below counts")
            << "hwmon0:coretemp:0,125000,124999;hwmon1:nvme:-5000"
            << "cpu=124.999 gpu=- battery=- ssd=- board=- hottest=124.999 count=1";
        // With nothing plausible left there is no summary, rather than one full of dashes.
        QTest::newRow("only implausible readings") << "hwmon0:coretemp:0,125000,200000" << "none";
        QTest::newRow("unknown chip counts toward hottest only")
            << "hwmon0:iwlwifi_1:48000;hwmon1:drivetemp:35000"
            << "cpu=- gpu=- battery=- ssd=35 board=- hottest=48 count=2";
        // The 90 °C would be the hottest value if it were read, so its absence shows that the
        // suspended device was left alone.
        QTest::newRow("sleeping graphics card is not woken")
            << "hwmon0:coretemp:50000;hwmon1!:amdgpu:90000"
            << "cpu=50 gpu=- battery=- ssd=- board=- hottest=50 count=1";
        // The third zone belongs to no category but still counts as a sensor, hence count=3.
        QTest::newRow("thermal zones when hwmon has nothing")
            << "zone:x86_pkg_temp:52000;zone:acpitz:41000;zone:INT3400 Thermal:20000"
            << "cpu=52 gpu=- battery=- ssd=- board=41 hottest=52 count=3";
        // The zones are a fallback and not a supplement: the 99 °C must not become the hottest
        // value.
        QTest::newRow("thermal zones ignored beside hwmon")
            << "hwmon0:nvme:40000;zone:x86_pkg_temp:99000" << "cpu=- gpu=- battery=- ssd=40 board=- hottest=40 count=1";
        // On these chips the label decides the part, and the processor takes the larger of 52 and
        // 47. "Ambient" and "SODIMM" name no category, yet they are in the count of 5.
        QTest::newRow("labels name the part on a general chip")
            << "hwmon0:thinkpad:52000/CPU,61000/GPU,30000/Ambient;hwmon1:dell_smm:47000/CPU,39000/SODIMM"
            << "cpu=52 gpu=61 battery=- ssd=- board=- hottest=61 count=5";
        QTest::newRow("label before chip: a battery sensor on the board controller")
            << "hwmon0:acpitz:30000;hwmon1:sbs_ec:33000/Battery" << "cpu=- gpu=- battery=33 ssd=- board=30 hottest=33 count=2";
        // The same battery appears as a hwmon chip and as a power supply. Counting both would give
        // three sensors instead of two.
        QTest::newRow("battery chip and supply are one sensor")
            << "hwmon0:BAT0:31200;bat:BAT0:312;hwmon1:coretemp:50000"
            << "cpu=50 gpu=- battery=31.2 ssd=- board=- hottest=50 count=2";
        QTest::newRow("supply alone still counts") << "bat:BAT1:298" << "cpu=- gpu=- battery=29.8 ssd=- board=- hottest=29.8 count=1";
        QTest::newRow("no sensors") << "" << "none";
    }
    void temperatures()
    {
        QFETCH(QString, sensors);
        SystemFixture fx;
        buildSensors(fx, sensors);
        // Fixture files go through the sensor reader first and the summary second, so a wrong text
        // may come from either step.
        QTEST(summaryText(summarizeTemperatures(LinuxSystemSources(fx.root()).temperatureSensors())), "summary");
    }

    // The thermal state: the most severe trip point reached by any enabled zone.
    void thermalState_data()
    {
        QTest::addColumn<QString>("zones");
        // 0 means no trip point reached, 1 active, 2 passive, and 3 hot or critical.
        QTest::addColumn<int>("state");
        QTest::newRow("no thermal zones") << "" << 0;
        QTest::newRow("a zone without trip points") << "99000||" << 0;
        // One thousandth of a degree short of the active trip; the next row sits exactly on it and
        // counts, so the comparison includes the limit.
        QTest::newRow("below every trip") << "59999|enabled|active=60000,passive=95000,critical=105000" << 0;
        QTest::newRow("at the active trip: fans") << "60000|enabled|active=60000,passive=95000,critical=105000" << 1;
        QTest::newRow("past the passive trip: throttled") << "96000|enabled|active=60000,passive=95000,critical=105000"
                                                          << 2;
        QTest::newRow("hot") << "101000||passive=95000,hot=100000,critical=105000" << 3;
        QTest::newRow("critical") << "105000||critical=105000" << 3;
        // At 110 °C the critical trip is well exceeded, so it is the mode alone that keeps this at
        // 0. An empty mode, as in the rows above, counts as enabled.
        QTest::newRow("a disabled zone is left out") << "110000|disabled|critical=105000" << 0;
        // 45 °C is above both limits, so trips at or below 0 have to be dropped before comparing,
        // or an idle machine would look critical.
        QTest::newRow("unused trips at 0 and below") << "45000|enabled|passive=0,critical=-273000" << 0;
        QTest::newRow("unknown trip type") << "80000||fancy=50000" << 0;
        QTest::newRow("unreadable temperature") << "?||critical=10000" << 0;
        // The zones give 1, 2 and 0. The last one has the gravest trip type, but at 20 °C it is
        // far from reaching it.
        QTest::newRow("the most severe zone counts")
            << "70000|enabled|active=60000;97000|enabled|passive=95000;20000|enabled|critical=90000" << 2;
    }
    void thermalState()
    {
        QFETCH(QString, zones);
        SystemFixture fx;
        buildThermalZones(fx, zones);
        QTEST(int(LinuxSystemSources(fx.root()).thermalState()), "state");
    }

    void battery_data()
    {
        QTest::addColumn<QVariantList>("supplies");
        QTest::addColumn<double>("level"); // -1: none
        QTest::addColumn<bool>("charging");
        // The name travels inside the attribute map so that one QVariant describes a whole supply;
        // battery() takes it out again.
        auto supply = [](const char *name, QVariantMap attrs) {
            attrs.insert("name", name);
            return QVariant(attrs);
        };
        const QVariant mains = supply("AC", {{"type", "Mains"}, {"online", "1"}});
        QTest::newRow("charging")
            << QVariantList{mains, supply("BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "80"}, {"status", "Charging"}})}
            << 0.8 << true;
        // No capacity file, so the level is 30000000 / 60000000. There is no "present" file
        // either, and the battery still counts.
        QTest::newRow("discharging, energy ratio")
            << QVariantList{supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "30000000"}, {"energy_full", "60000000"}})}
            << 0.5 << false;
        QTest::newRow("charge ratio")
            << QVariantList{supply("BAT1", {{"type", "Battery"}, {"status", "Full"}, {"charge_now", "3000000"}, {"charge_full", "4000000"}})}
            << 0.75 << false;
        QTest::newRow("UPS only") << QVariantList{supply("ups", {{"type", "UPS"}, {"capacity", "100"}, {"status", "Discharging"}})}
                                  << -1.0 << false;
        // A full figure of 0 cannot be divided by; the battery then has no level and is reported
        // as none.
        QTest::newRow("energy_full 0, no capacity")
            << QVariantList{supply("BAT0", {{"type", "Battery"}, {"energy_now", "100"}, {"energy_full", "0"}})}
            << -1.0 << false;
        // Some batteries report more than 100 %, and the level is capped at 1.0.
        QTest::newRow("capacity above 100")
            << QVariantList{supply("BAT0", {{"type", "Battery"}, {"capacity", "104"}, {"status", "Not charging"}})}
            << 1.0 << false;
        // The scope "Device" marks a battery inside a peripheral.
        QTest::newRow("a mouse's battery is not the machine's")
            << QVariantList{supply("hid-mouse-battery", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"}})}
            << -1.0 << false;
        // The first battery in the list is passed over because present is 0; its capacity of 0
        // must not be shown as an empty battery.
        QTest::newRow("empty bay skipped, second battery used")
            << QVariantList{supply("BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}}),
                            supply("BAT1", {{"type", "Battery"}, {"present", "1"}, {"capacity", "33"}, {"status", "Discharging"}})}
            << 0.33 << false;
        QTest::newRow("no power supplies") << QVariantList{} << -1.0 << false;
    }
    void battery()
    {
        QFETCH(QVariantList, supplies);
        SystemFixture fx;
        for (const QVariant &v : supplies) {
            QVariantMap attrs = v.toMap();
            // take() also removes the name, which would otherwise be written as an attribute file.
            const QString name = attrs.take("name").toString();
            QMap<QByteArray, QByteArray> files;
            for (auto it = attrs.begin(); it != attrs.end(); ++it)
                files.insert(it.key().toUtf8(), it.value().toString().toUtf8());
            fx.powerSupply(name, files);
        }
        const auto result = internalBattery(LinuxSystemSources(fx.root()).powerSupplies());
        // No battery is compared as level -1 and not charging.
        QTEST(result ? result->first : -1.0, "level");
        QTEST(result && result->second, "charging");
    }

    void batteryTime_data()
    {
        QTest::addColumn<bool>("charging");
        QTest::addColumn<std::optional<BatteryEstimate>>("estimate");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QVariantMap>("attrs");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text"); // empty: none
        using E = std::optional<BatteryEstimate>;
        const E none;
        // 8100 s are 2 h 15 min. A desktop estimate is enough by itself; there is no power supply
        // folder in this row.
        QTest::newRow("desktop estimate, discharging")
            << false << E(BatteryEstimate{"discharging", 8100}) << QByteArray() << QVariantMap{} << "en" << "2:15 left";
        // Estimate and charging flag come from different sources and can disagree for a moment. No
        // text is shown then, rather than one that contradicts the flag.
        QTest::newRow("discharging while the flag says charging")
            << true << E(BatteryEstimate{"discharging", 8100}) << QByteArray() << QVariantMap{} << "en" << "";
        QTest::newRow("desktop estimate, charging")
            << true << E(BatteryEstimate{"charging", 2700}) << QByteArray() << QVariantMap{} << "en" << "0:45 until full";
        QTest::newRow("German") << true << E(BatteryEstimate{"charging", 2700}) << QByteArray() << QVariantMap{}
                                << "de" << "0:45 bis voll";
        QTest::newRow("fully charged, no time") << true << E(BatteryEstimate{"fully charged", 0}) << QByteArray()
                                                << QVariantMap{} << "en" << "";
        // Carries a time of 3600 s, so it is the state that suppresses the text.
        QTest::newRow("not charging") << true << E(BatteryEstimate{"not charging", 3600}) << QByteArray()
                                      << QVariantMap{} << "en" << "";
        // 11100 s are 3 h 5 min; the minutes are padded to two digits.
        QTest::newRow("sysfs time_to_empty")
            << false << none << QByteArray("Discharging") << QVariantMap{{"time_to_empty_now", "11100"}} << "en"
            << "3:05 left";
        // Energy divided by power gives hours: 30000000 / 10000000 = 3.
        QTest::newRow("energy over power")
            << false << none << QByteArray("Discharging")
            << QVariantMap{{"energy_now", "30000000"}, {"power_now", "10000000"}} << "en" << "3:00 left";
        // While charging, what is still missing counts: (4000000 - 3000000) / 2000000 = 0.5 h.
        QTest::newRow("charge to full over current")
            << true << none << QByteArray("Charging")
            << QVariantMap{{"charge_now", "3000000"}, {"charge_full", "4000000"}, {"current_now", "2000000"}} << "en"
            << "0:30 until full";
        // A power of 0 gives no time instead of a division by zero.
        QTest::newRow("no power figure") << false << none << QByteArray("Discharging")
                                         << QVariantMap{{"energy_now", "30000000"}, {"power_now", "0"}} << "en" << "";
        QTest::newRow("no battery") << false << none << QByteArray() << QVariantMap{} << "en" << "";
    }
    void batteryTime()
    {
        QFETCH(bool, charging);
        QFETCH(std::optional<BatteryEstimate>, estimate);
        QFETCH(QByteArray, status);
        QFETCH(QVariantMap, attrs);
        QFETCH(QString, language);
        UserDefaults::standard().setValue("app.language", language);
        SystemFixture fx;
        // An empty status means that no battery folder is written, so those rows depend on the
        // estimate alone.
        if (!status.isEmpty()) {
            QMap<QByteArray, QByteArray> files{{"type", "Battery"}, {"status", status}, {"capacity", "50"}};
            for (auto it = attrs.begin(); it != attrs.end(); ++it)
                files.insert(it.key().toUtf8(), it.value().toString().toUtf8());
            fx.powerSupply("BAT0", files);
        }
        QTEST(batteryTimeText(charging, estimate, LinuxSystemSources(fx.root()).powerSupplies()).value_or(QString()),
              "text");
    }

    // The time is kept as its words and read in the language of the moment it is shown,
    // so a sample taken before a change of language reads in the new one.
    void batteryTimeFollowsTheLanguage()
    {
        UserDefaults::standard().setValue("app.language", "en");
        // Taken while the language is English. The same object is asked for its text twice, and
        // nothing is sampled again in between.
        const auto words = batteryTimeWords(true, BatteryEstimate{"charging", 2700}, {});
        QVERIFY(words);
        QCOMPARE(words->text(), QStringLiteral("0:45 until full"));
        UserDefaults::standard().setValue("app.language", "de");
        QCOMPARE(words->text(), QStringLiteral("0:45 bis voll"));
        UserDefaults::standard().setValue("app.language", "en");
    }

    void batteryDetails_data()
    {
        QTest::addColumn<QVariantMap>("attrs");
        QTest::addColumn<int>("health"); // -1: none
        QTest::addColumn<int>("cycles");
        // Health is full over design capacity, 45000000 / 50000000 = 90 %.
        QTest::newRow("energy") << QVariantMap{{"energy_full", "45000000"}, {"energy_full_design", "50000000"}, {"cycle_count", "312"}}
                                << 90 << 312;
        // 4350000 / 5000000 is 87 %. A cycle count of 0 is taken as "not counted" and gives no
        // figure.
        QTest::newRow("charge, cycles not counted")
            << QVariantMap{{"charge_full", "4350000"}, {"charge_full_design", "5000000"}, {"cycle_count", "0"}} << 87 << -1;
        // A design capacity of 0 gives no health figure, since it would be the divisor.
        QTest::newRow("design 0") << QVariantMap{{"energy_full", "45000000"}, {"energy_full_design", "0"}} << -1 << -1;
        QTest::newRow("nothing") << QVariantMap{} << -1 << -1;
    }
    void batteryDetails()
    {
        QFETCH(QVariantMap, attrs);
        SystemFixture fx;
        QMap<QByteArray, QByteArray> files{{"type", "Battery"}, {"capacity", "50"}};
        for (auto it = attrs.begin(); it != attrs.end(); ++it)
            files.insert(it.key().toUtf8(), it.value().toString().toUtf8());
        fx.powerSupply("BAT0", files);
        const auto supplies = LinuxSystemSources(fx.root()).powerSupplies();
        QTEST(batteryHealthPercent(supplies).value_or(-1), "health");
        QTEST(batteryCycleCount(supplies).value_or(-1), "cycles");
    }

    void uptimeAndLoad_data()
    {
        QTest::addColumn<QByteArray>("uptime");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        // 266640 s are 3 days (259200 s) and 7440 s more, which is 2 h 4 min. The fraction is
        // dropped.
        QTest::newRow("days") << QByteArray("266640.52 1000.00\n") << "en" << "Up 3 days, 2:04";
        QTest::newRow("one day") << QByteArray("93840.00 1.00\n") << "en" << "Up 1 day, 2:04";
        QTest::newRow("hours") << QByteArray("7440.99 1.00\n") << "en" << "Up 2:04";
        // Below one hour the text changes form to plain minutes.
        QTest::newRow("minutes") << QByteArray("300.00 1.00\n") << "en" << "Up 5 min";
        QTest::newRow("German") << QByteArray("266640.52 1000.00\n") << "de" << "Läuft seit 3 Tagen, 2:04";
        QTest::newRow("unreadable") << QByteArray("abc\n") << "en" << "";
    }
    void uptimeAndLoad()
    {
        QFETCH(QByteArray, uptime);
        QFETCH(QString, language);
        UserDefaults::standard().setValue("app.language", language);
        SystemFixture fx;
        fx.file("proc/uptime", uptime);
        fx.file("proc/loadavg", "1.52 1.60 1.58 2/811 12345\n");
        LinuxSystemSources sources(fx.root());
        QTEST(uptimeText(sources.uptimeSeconds()).value_or(QString()), "text");
        // The first three fields are the averages; the process counts and the last pid are cut
        // off.
        QCOMPARE(sources.loadAverage().value_or(QString()), QStringLiteral("1.52 1.60 1.58"));
    }

    void processStat_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("ticks");
        QTest::newRow("plain") << statLine(812, "firefox", 100, 20, 10) << true << "firefox" << quint64(120);
        // The name holds ") S (" itself, so the parser has to look for the last closing
        // parenthesis. Stopping at the first would give "Web Content" and shift every field after
        // it.
        QTest::newRow("blanks and parentheses in the name")
            << statLine(813, "Web Content) S (1", 5, 5, 1) << true << "Web Content) S (1" << quint64(10);
        QTest::newRow("too few fields") << QByteArray("814 (short) S 1 2 3\n") << false << "" << quint64(0);
        QTest::newRow("no name") << QByteArray("815 S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22\n")
                                 << false << "" << quint64(0);
        // The digits 816 occur in this line only as the pid, so replace() damages nothing else.
        QTest::newRow("pid not a number") << statLine(816, "x", 1, 1, 1).replace("816", "8x6") << false << ""
                                          << quint64(0);
    }
    void processStat()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, readable);
        // The second argument is the page size used for resident memory, which processesFromProc
        // checks; here only name and ticks are compared.
        const auto p = ProcParse::pidStat(line, 4096);
        QCOMPARE(p.has_value(), readable);
        if (!readable)
            return;
        QTEST(p->name, "name");
        QTEST(p->ticks, "ticks");
    }

    void processesFromProc()
    {
        SystemFixture fx;
        fx.file("proc/812/stat", statLine(812, "my app (beta)", 100, 20, 256));
        fx.file("proc/9/stat", statLine(9, "kworker/0:1", 0, 3, 0));
        // Well formed, so that it is left out because "self" is not a pid and not because its
        // content is bad.
        fx.file("proc/self/stat", statLine(1, "ignored", 0, 0, 0));
        fx.file("proc/77/stat", "garbage");
        const QList<ProcessTimes> list = LinuxSystemSources(fx.root()).processes();
        QCOMPARE(list.size(), 2);
        // Sorted by number: as folder names, "812" would come before "9".
        QCOMPARE(list[0].pid, 9);
        QCOMPARE(list[1].name, QStringLiteral("my app (beta)"));
        // The stat line gives 256 pages, so the expected bytes depend on this machine's page size.
        QCOMPARE(list[1].residentBytes, qint64(256) * ::sysconf(_SC_PAGESIZE));
    }

    void topProcessList()
    {
        QList<ProcessTimes> before, after;
        // Process i gains 5 × i ticks between the snapshots, so p20 is the busiest with 100.
        for (int i = 1; i <= 20; ++i) {
            before.append(proc(i, QStringLiteral("p%1").arg(i), 1000));
            after.append(proc(i, QStringLiteral("p%1").arg(i), 1000 + quint64(i) * 5, qint64(i) * 1000));
        }
        // The ticks fall from 900 to 10, and a plain unsigned difference would wrap to a huge load
        // at the top of the list.
        before.append(proc(500, "old", 900));
        after.append(proc(500, "new", 10)); // the pid was reused
        after.append(proc(600, "born", 400)); // not in the first snapshot
        const QList<TopProcess> rows = topProcesses(before, after, 0.5, 100, 100000);
        // The list is cut to 15 rows, so it runs from p20 down to p6.
        QCOMPARE(rows.size(), 15);
        QCOMPARE(rows.first().name, QStringLiteral("p20"));
        QCOMPARE(rows.first().pid, 20);
        QCOMPARE(rows.first().cpuPercent, 200.0); // 100 ticks in 0.5 s at 100 per second: two processors' worth
        QCOMPARE(rows.first().memPercent, 20.0);
        QCOMPARE(rows.last().name, QStringLiteral("p6"));
        QVERIFY(rows[0].id != rows[1].id);
        // With no time between the snapshots there is no rate to compute, and the list is empty.
        QVERIFY(topProcesses(before, after, 0, 100, 1).isEmpty());
    }

    // The memory list is read by resident memory, not taken from the busiest: an idle
    // interpreter holding the most memory leads it, a busy shell of 2 MB is not in it.
    void topProcessesByMemoryList()
    {
        const qint64 mb = 1024 * 1024;
        QList<ProcessTimes> before, after;
        // busy-i gains 10 × i ticks and holds 20 + i MB, so by either measure busy16 leads this
        // group.
        for (int i = 1; i <= 16; ++i) {
            before.append(proc(i, QStringLiteral("busy%1").arg(i), 1000));
            after.append(proc(i, QStringLiteral("busy%1").arg(i), 1000 + quint64(i) * 10, (20 + i) * mb));
        }
        before.append(proc(40, "sh", 100));
        after.append(proc(40, "sh", 400, 2 * mb)); // the busiest of all
        before.append(proc(50, "python3", 700));
        after.append(proc(50, "python3", 700, 1587 * mb)); // idle, 1.55 GB
        after.append(proc(60, "born", 0, 300 * mb)); // not in the first snapshot: no CPU share
        before.append(proc(70, "old", 900));
        after.append(proc(70, "new", 10, 200 * mb)); // pid reused: counts as the new one

        const qint64 total = 16'000 * mb;
        const QList<TopProcess> busiest = topProcesses(before, after, 1.0, 100, total);
        const QList<TopProcess> largest = topProcessesByMemory(before, after, 1.0, 100, total);
        auto names = [](const QList<TopProcess> &rows) {
            QStringList list;
            for (const TopProcess &p : rows)
                list.append(p.name);
            return list;
        };
        // With no ticks gained, python3 has no place among the busiest although it holds the most
        // memory; sorting that list by memory afterwards could not bring it back.
        QVERIFY(!names(busiest).contains("python3")); // what the memory panel used to list
        QCOMPARE(busiest.first().name, QStringLiteral("sh"));

        // The three large processes take the top places, leaving twelve for busy16 down to busy5.
        QCOMPARE(largest.size(), 15);
        QCOMPARE(names(largest).mid(0, 4), (QStringList{"python3", "born", "new", "busy16"}));
        QVERIFY(!names(largest).contains("sh"));
        QCOMPARE(largest.first().pid, 50);
        QCOMPARE(largest.first().cpuPercent, 0.0);
        QCOMPARE(largest.first().memPercent, 1587.0 / 16'000.0 * 100.0);
        // A process without an earlier snapshot stays in the memory list with a load of 0, whereas
        // topProcessList leaves it out of the busiest.
        QCOMPARE(largest[1].cpuPercent, 0.0); // "born"
        // 160 ticks in 1 s at 100 ticks per second; values above 100 mean more than one processor.
        QCOMPARE(largest[3].cpuPercent, 160.0);
        for (qsizetype i = 1; i < largest.size(); ++i)
            QVERIFY(largest[i - 1].memPercent >= largest[i].memPercent);
        // Total memory is a divisor here, and so is the elapsed time in the next line; 0 in either
        // gives an empty list.
        QVERIFY(topProcessesByMemory(before, after, 1.0, 100, 0).isEmpty());
        QVERIFY(topProcessesByMemory(before, after, 0, 100, total).isEmpty());
    }

    void refusesLinksAndPipes()
    {
        SystemFixture fx;
        fx.file("real", "1234\n");
        // The target is a readable file, as the first check shows, so the refusal concerns the
        // link itself.
        fx.symlink("link", fx.path("real"));
        fx.fifo("pipe");
        QVERIFY(readSystemFile(fx.path("real")).has_value());
        QVERIFY(!readSystemFile(fx.path("link")));
        // Started right before the pipe is opened, so that only this read counts toward the limit.
        QElapsedTimer t;
        t.start();
        QVERIFY(!readSystemFile(fx.path("pipe"))); // no writer: a blocking open would hang here
        QVERIFY(t.elapsed() < timeLimit(2000));
        QVERIFY(!readSystemFile(fx.path("missing")));
    }
};

BRINMOOR_TEST_MAIN(TestMonitorReaders)
#include "tst_monitor_readers.moc"
