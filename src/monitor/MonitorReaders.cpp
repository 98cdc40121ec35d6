/*
 * Turns raw sensor, memory, power supply and process readings into figures and short texts for
 * display. The functions keep nothing between calls, so CPU shares need two snapshots and the time
 * between them as arguments. The battery functions share one test for the machine's own battery,
 * but the level may come from a later battery than health, cycles and time when the first has no
 * readable level. Both process lists come from one row builder and differ in whom they admit and
 * how they sort.
 */
#include "monitor/MonitorReaders.h"

#include "settings/Localization.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace MonitorReaders {

namespace {

// A supply that does not say whether it is present counts as present; only an explicit false rules
// it out. Scope "Device" marks the battery of an accessory, such as a mouse.
bool isBattery(const PowerSupplyReading &s)
{
    return s.type == QLatin1String("Battery") && s.scope != QLatin1String("Device") && s.present.value_or(true);
}

// The pointer leads into the caller's list and is valid only while that list exists unchanged.
// Null when no supply qualifies.
const PowerSupplyReading *firstBattery(const QList<PowerSupplyReading> &supplies)
{
    for (const PowerSupplyReading &s : supplies)
        if (isBattery(s))
            return &s;
    return nullptr;
}

// Refusing a whole of zero or less prevents a division by zero. The result is not limited to 1, so
// a caller that needs a share must clamp it.
std::optional<double> ratio(std::optional<qint64> part, std::optional<qint64> whole)
{
    if (!part || !whole || *whole <= 0 || *part < 0)
        return std::nullopt;
    return double(*part) / double(*whole);
}

} // namespace

namespace {

// What a sensor's own label says it measures, when it names a part: "CPU" and "GPU" on
// a laptop's embedded controller, "Package id 0" or "Tdie" on a processor chip.
std::optional<TemperatureCategory> categoryOfLabel(const QString &labelText)
{
    const QString label = labelText.toLower();
    if (label.isEmpty())
        return std::nullopt;
    auto has = [&](std::initializer_list<const char *> parts) {
        for (const char *p : parts)
            if (label.contains(QLatin1String(p)))
                return true;
        return false;
    };
    // The order of these tests settles labels that name several parts: one with both "cpu" and
    // "gpu" in it counts as gpu. The space in "core " lets "Core 0" match but not a longer word
    // that merely begins with core.
    if (has({"battery", "gas gauge"}))
        return TemperatureCategory::battery;
    if (has({"nand", "ssd", "nvme"}))
        return TemperatureCategory::ssd;
    if (has({"gpu"}))
        return TemperatureCategory::gpu;
    if (has({"tdie", "tctl", "cpu", "soc", "package id", "core "}))
        return TemperatureCategory::cpu;
    return std::nullopt;
}

} // namespace

TemperatureCategory classifySensor(const QString &chipName, const QString &label)
{
    // The label names the part more closely than the chip that carries it.
    if (const auto byLabel = categoryOfLabel(label))
        return *byLabel;
    // Without a telling label the chip decides: an "nvme" chip labelled "Composite" ends up as
    // ssd. Chip names are compared whole, except for the two prefixes below, whose endings vary
    // from machine to machine, as in "BAT0".
    const QString chip = chipName.toLower();
    auto is = [&](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (chip == QLatin1String(n))
                return true;
        return false;
    };
    // Processor package and cores (Intel coretemp; AMD Tctl, Tdie, Tccd; ARM and
    // thermal-zone names of the package).
    if (is({"coretemp", "k10temp", "zenpower", "x86_pkg_temp", "cpu_thermal", "cpu-thermal", "soc_thermal"}))
        return TemperatureCategory::cpu;
    if (is({"amdgpu", "nouveau", "radeon", "nvidia"}))
        return TemperatureCategory::gpu;
    if (is({"nvme", "drivetemp"}))
        return TemperatureCategory::ssd;
    if (is({"acpitz"}) || chip.startsWith(QLatin1String("pch_")))
        return TemperatureCategory::board;
    if (is({"battery"}) || chip.startsWith(QLatin1String("bat")))
        return TemperatureCategory::battery;
    // A sensor without a category is still counted and can still be the hottest of all.
    return TemperatureCategory::none;
}

std::optional<TemperatureReadings> summarizeTemperatures(const QList<TemperatureSensor> &sensors)
{
    TemperatureReadings r;
    // Keeps the maximum: readings of 48, 61 and 55 leave 61 in the slot.
    auto raise = [](std::optional<double> &slot, double value) {
        if (!slot || value > *slot)
            slot = value;
    };
    for (const TemperatureSensor &s : sensors) {
        // Written as a negated range so that a NaN is skipped as well, since it fails both
        // comparisons. Exactly 0 and exactly 125 are skipped too.
        if (!(s.celsius > 0 && s.celsius < 125))
            continue;
        ++r.sensorCount;
        raise(r.hottest, s.celsius);
        switch (classifySensor(s.chip, s.label)) {
        case TemperatureCategory::cpu: raise(r.cpu, s.celsius); break;
        case TemperatureCategory::gpu: raise(r.gpu, s.celsius); break;
        case TemperatureCategory::battery: raise(r.battery, s.celsius); break;
        case TemperatureCategory::ssd: raise(r.ssd, s.celsius); break;
        case TemperatureCategory::board: raise(r.board, s.celsius); break;
        case TemperatureCategory::none: break;
        }
    }
    if (r.sensorCount == 0)
        return std::nullopt;
    return r;
}

QPair<qint64, qint64> memoryFigures(const MemoryInfo &info)
{
    if (!info.total || *info.total <= 0 || !info.available)
        return {0, 0};
    // The clamp keeps the used figure within 0 and the total, even when more memory is reported
    // available than exists.
    return {std::clamp<qint64>(*info.total - *info.available, 0, *info.total), *info.total};
}

std::optional<QPair<double, bool>> internalBattery(const QList<PowerSupplyReading> &supplies)
{
    for (const PowerSupplyReading &s : supplies) {
        if (!isBattery(s))
            continue;
        std::optional<double> level;
        // The driver's percentage comes first, then energy, then charge. A capacity of 0 is a
        // valid level, an empty battery; a negative one counts as unreadable and leads on to the
        // ratios.
        if (s.capacity && *s.capacity >= 0)
            level = *s.capacity / 100.0;
        else if (const auto e = ratio(s.energyNow, s.energyFull))
            level = e;
        else if (const auto c = ratio(s.chargeNow, s.chargeFull))
            level = c;
        // A battery without a level is passed over, so a second battery can still answer.
        if (!level)
            continue;
        // Now and full figures can disagree slightly: 51 of 50 would be 1.02 and becomes 1. The
        // status must be exactly "Charging", so "Full" and "Not charging" give false.
        return QPair<double, bool>(std::clamp(*level, 0.0, 1.0), s.status == QLatin1String("Charging"));
    }
    return std::nullopt;
}

std::optional<QString> batteryTimeText(bool charging, const std::optional<BatteryEstimate> &estimate,
                                       const QList<PowerSupplyReading> &supplies)
{
    const std::optional<LocalizedText> words = batteryTimeWords(charging, estimate, supplies);
    // The words are put into the current language here; a caller that has to follow later language
    // changes should keep the result of batteryTimeWords instead.
    return words ? std::optional<QString>(words->text()) : std::nullopt;
}

std::optional<LocalizedText> batteryTimeWords(bool charging, const std::optional<BatteryEstimate> &estimate,
                                              const QList<PowerSupplyReading> &supplies)
{
    QString state;
    qint64 seconds = 0;
    // An estimate replaces the battery's figures completely. If its seconds are zero or less the
    // result is none, with no fall back to the supplies.
    if (estimate) {
        state = estimate->state.toLower();
        seconds = estimate->seconds;
    } else if (const PowerSupplyReading *b = firstBattery(supplies)) {
        state = b->status.toLower();
        const bool discharging = state.contains(QLatin1String("discharg"));
        // The result is in seconds: amount divided by rate gives hours, and 3600 converts them. An
        // energy of 30 at a power of 10 gives 3 hours, or 10800. A missing, zero or negative input
        // gives 0, which means unknown below.
        auto hours = [](std::optional<qint64> amount, std::optional<qint64> rate) -> qint64 {
            if (!amount || !rate || *amount <= 0 || *rate <= 0)
                return 0;
            return qint64(double(*amount) / double(*rate) * 3600.0);
        };
        // What is still to be filled. A full battery gives 0 or less, which the function above
        // turns into unknown.
        auto gap = [](std::optional<qint64> full, std::optional<qint64> now) -> std::optional<qint64> {
            if (!full || !now)
                return std::nullopt;
            return *full - *now;
        };
        // Both branches ask in the same order: the driver's own time, then energy with power, then
        // charge with current. Each pair shares its unit, so the two must not be mixed.
        if (discharging) {
            seconds = b->timeToEmpty.value_or(0);
            if (seconds <= 0)
                seconds = hours(b->energyNow, b->powerNow);
            if (seconds <= 0)
                seconds = hours(b->chargeNow, b->currentNow);
        } else {
            seconds = b->timeToFull.value_or(0);
            if (seconds <= 0)
                seconds = hours(gap(b->energyFull, b->energyNow), b->powerNow);
            if (seconds <= 0)
                seconds = hours(gap(b->chargeFull, b->chargeNow), b->currentNow);
        }
    } else {
        return std::nullopt;
    }
    // Without an estimate the time stays unknown, as while the system is still measuring.
    if (seconds <= 0)
        return std::nullopt;
    // Seconds are dropped, not rounded: 8130 s is 135 whole minutes and reads "2:15". The minutes
    // are padded to two digits, and anything under a minute reads "0:00".
    const qint64 minutes = seconds / 60;
    const QString token = QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // The caller's flag and the state text must agree, or there is no text. "charg" also occurs in
    // "discharging" and "not charging", so both have to be excluded by name.
    if (charging) {
        if (state.contains(QLatin1String("charg")) && !state.contains(QLatin1String("not charging"))
            && !state.contains(QLatin1String("discharg")))
            return LocalizedText(QStringLiteral("mb.battery.toFull"), {token});
        return std::nullopt;
    }
    // A state such as "full" or "not charging" gets no text, even when a time is known.
    if (state.contains(QLatin1String("discharg")))
        return LocalizedText(QStringLiteral("mb.battery.left"), {token});
    return std::nullopt;
}

std::optional<int> batteryHealthPercent(const QList<PowerSupplyReading> &supplies)
{
    const PowerSupplyReading *b = firstBattery(supplies);
    if (!b)
        return std::nullopt;
    // Energy figures are preferred and charge figures are the fallback; each ratio stays within
    // one unit.
    auto health = ratio(b->energyFull, b->energyFullDesign);
    if (!health)
        health = ratio(b->chargeFull, b->chargeFullDesign);
    if (!health)
        return std::nullopt;
    // 45 of a designed 60 gives 75. There is no upper limit, so a battery that holds more than its
    // design, such as 52 of 50, gives 104.
    return int(std::lround(*health * 100));
}

std::optional<int> batteryCycleCount(const QList<PowerSupplyReading> &supplies)
{
    const PowerSupplyReading *b = firstBattery(supplies);
    // Many drivers report 0 when they do not count cycles.
    if (!b || !b->cycleCount || *b->cycleCount <= 0 || *b->cycleCount > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*b->cycleCount);
}

std::optional<qint64> swapUsed(const MemoryInfo &info)
{
    if (!info.swapTotal || !info.swapFree)
        return std::nullopt;
    // Never negative, even if the free figure exceeds the total.
    return std::max<qint64>(0, *info.swapTotal - *info.swapFree);
}

std::optional<QString> uptimeText(std::optional<double> seconds)
{
    if (!seconds)
        return std::nullopt;
    // 93784 s splits into 1 day, 2 hours and 3 minutes. The clock part is "2:03", which the
    // one-day wording then takes in, and the "up" wording encloses the whole.
    const qint64 total = qint64(*seconds);
    const qint64 days = total / 86400;
    const qint64 hours = (total % 86400) / 3600;
    const qint64 minutes = (total % 3600) / 60;
    QString span;
    // Below one hour the text is in minutes only, so 0 to 59 s gives 0 minutes.
    if (days == 0 && hours == 0) {
        span = localized(QStringLiteral("md.uptime.minutes"), {minutes});
    } else {
        const QString clock = QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
        if (days == 0)
            span = clock;
        else if (days == 1)
            span = localized(QStringLiteral("md.uptime.oneDay"), {clock});
        else
            span = localized(QStringLiteral("md.uptime.days"), {days, clock});
    }
    return localized(QStringLiteral("md.uptime.up"), {span});
}

namespace {

// Every process of the second snapshot with its CPU share since the first; with
// `onlyMeasured`, those not seen (as the same process) in both are left out, else
// they count with no CPU share.
QList<TopProcess> processRows(const QList<ProcessTimes> &before, const QList<ProcessTimes> &after,
                              double seconds, qint64 ticksPerSecond, qint64 memoryTotal, bool onlyMeasured)
{
    // Holds pointers into the first snapshot, which must stay unchanged while the rows are built.
    // A pid that is not in it looks up as null.
    QHash<qint32, const ProcessTimes *> earlier;
    for (const ProcessTimes &p : before)
        earlier.insert(p.pid, &p);
    QList<TopProcess> rows;
    for (const ProcessTimes &p : after) {
        const ProcessTimes *old = earlier.value(p.pid);
        // A pid seen twice with fewer ticks or another start was reused by a new process.
        const bool measured = old && p.ticks >= old->ticks && old->name == p.name && old->startTicks == p.startTicks;
        if (!measured && onlyMeasured)
            continue;
        TopProcess row;
        row.name = p.name;
        row.pid = p.pid;
        row.startTicks = p.startTicks;
        row.kernelThread = p.kernelThread;
        // 150 ticks at 100 per second are 1.5 s of processor time; over 2 s that is 75 percent. A
        // process busy on two processors can reach 200. The divisors are not checked here: both
        // callers turn away zero and negative values first.
        row.cpuPercent = measured ? double(p.ticks - old->ticks) / double(ticksPerSecond) / seconds * 100.0 : 0.0;
        row.memPercent = memoryTotal > 0 ? double(p.residentBytes) / double(memoryTotal) * 100.0 : 0.0;
        rows.append(row);
    }
    return rows;
}

} // namespace

QList<TopProcess> topProcesses(const QList<ProcessTimes> &before, const QList<ProcessTimes> &after,
                               double seconds, qint64 ticksPerSecond, qint64 memoryTotal, qsizetype limit)
{
    // The negated test also catches a NaN interval.
    if (!(seconds > 0) || ticksPerSecond <= 0)
        return {};
    QList<TopProcess> rows = processRows(before, after, seconds, ticksPerSecond, memoryTotal, true);
    // Equal CPU shares, common among idle processes, are ordered by memory; rows equal in both
    // keep the order of the second snapshot.
    std::stable_sort(rows.begin(), rows.end(), [](const TopProcess &a, const TopProcess &b) {
        if (a.cpuPercent != b.cpuPercent)
            return a.cpuPercent > b.cpuPercent;
        return a.memPercent > b.memPercent;
    });
    // Cut only after sorting, or busy processes late in the snapshot would be lost.
    if (limit >= 0 && rows.size() > limit)
        rows.resize(limit);
    return rows;
}

QList<TopProcess> topProcessesByMemory(const QList<ProcessTimes> &before, const QList<ProcessTimes> &after,
                                       double seconds, qint64 ticksPerSecond, qint64 memoryTotal, qsizetype limit)
{
    // Without a memory total each share would be 0 and the order meaningless.
    if (!(seconds > 0) || ticksPerSecond <= 0 || memoryTotal <= 0)
        return {};
    // Passing false keeps processes that started between the snapshots; their memory is known
    // although their CPU share is not.
    QList<TopProcess> rows = processRows(before, after, seconds, ticksPerSecond, memoryTotal, false);
    std::stable_sort(rows.begin(), rows.end(), [](const TopProcess &a, const TopProcess &b) {
        if (a.memPercent != b.memPercent)
            return a.memPercent > b.memPercent;
        return a.cpuPercent > b.cpuPercent;
    });
    if (limit >= 0 && rows.size() > limit)
        rows.resize(limit);
    return rows;
}

} // namespace MonitorReaders
