/*
 * Decides what each monitor's panel shows: its sections, level keys and colours, ring gauge and
 * legend. The functions keep no state, so the same arguments in the same language give the same
 * figures. storageFigures() picks the one source of disk numbers, and the used share, the level
 * key and the colour build on each other from there. gauge() and legend() switch on the monitor
 * and turn readings into finished, localized text. A reading that is absent mostly drops its
 * legend row, while the gauge falls back to zero or a dash.
 */
#include "menubar/detail/MonitorDetailRules.h"

#include "menubar/MenuBarRules.h"
#include "platform/SystemFeatures.h"
#include "platform/VolumeSource.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/NumberText.h"

#include <cmath>

using MonitorDetailState::Monitor;

namespace MonitorDetailRules {

// The sensors case leaves the switch and takes the last return, which also serves a value outside
// the enumeration. The view model looks for "processes" in this list to decide whether to ask for
// new details, so removing that entry also stops those requests.
QStringList sections(Monitor monitor)
{
    switch (monitor) {
    case Monitor::storage:
    case Monitor::memory:
        return {"header", "hero", "grid", "explanation", "processes"};
    case Monitor::cpu:
        return {"header", "hero", "cpuSparkline", "grid", "explanation", "processes"};
    case Monitor::battery:
        return {"header", "hero", "grid", "explanation", "devices"};
    case Monitor::network:
        return {"header", "network"};
    case Monitor::sensors:
        break;
    }
    return {"header", "hero", "grid", "vitals", "fans", "explanation", "processes"};
}

// The key ends in the monitor's raw value, for example "md.health.explain.storage". Renaming a raw
// value therefore needs the text keys renamed too.
QString explanationKey(Monitor monitor)
{
    if (monitor == Monitor::network)
        return {};
    return QStringLiteral("md.health.explain.") + MonitorDetailState::rawValue(monitor);
}

// With two volumes of the same name the first one wins. An empty name, or one whose volume has
// gone, falls back to the first volume, so callers get nothing only for an empty list.
std::optional<VolumeInfo> selectedVolume(const QList<VolumeInfo> &volumes, const QString &chosen)
{
    for (const VolumeInfo &v : volumes) {
        if (v.name == chosen)
            return v;
    }
    if (volumes.isEmpty())
        return std::nullopt;
    return volumes.first();
}

namespace {

// Total, used and free taken together from one source, so that a share never mixes the volume's
// numbers with the sample's. Because of the reserved blocks, used and free may add up to less than
// total.
struct StorageFigures
{
    qint64 total = 0;
    qint64 used = 0; // as df(1) counts it: blocks kept back for root are neither used nor free
    qint64 free = 0;
};

StorageFigures storageFigures(const std::optional<VolumeInfo> &volume, const SystemStats &stats)
{
    if (volume)
        return {volume->totalBytes, volume->used(), volume->freeBytes};
    return {stats.diskTotal, stats.diskUsedBytes(), stats.diskFree};
}

QString percentText(double fraction)
{
    return QString::number(MenuBarRules::truncatedPercent(fraction)) + QLatin1Char('%');
}

} // namespace

double storageUsedFraction(const std::optional<VolumeInfo> &volume, const SystemStats &stats)
{
    const StorageFigures f = storageFigures(volume, stats);
    // A total below 1 means there is no disk reading yet.
    if (f.total < 1)
        return 0;
    // Worked out from used and free rather than from total, which also counts the blocks reserved
    // for root.
    return volumeUsedShare(f.used, f.free);
}

QString storageLevelKey(const std::optional<VolumeInfo> &volume, const SystemStats &stats)
{
    if (storageFigures(volume, stats).total < 1)
        return QStringLiteral("md.health.good");
    // The higher limit is tested first; the other way round 0.96 would already stop at "low". So
    // 0.96 is critical, 0.90 is low and 0.87 is good.
    const double f = storageUsedFraction(volume, stats);
    if (f >= 0.95)
        return QStringLiteral("md.health.critical");
    if (f >= 0.88)
        return QStringLiteral("md.health.low");
    return QStringLiteral("md.health.good");
}

// Follows from the level key instead of repeating the limits, so the word and its colour cannot
// disagree.
QString storageLevelColor(const std::optional<VolumeInfo> &volume, const SystemStats &stats)
{
    const QString key = storageLevelKey(volume, stats);
    if (key == QLatin1String("md.health.critical"))
        return QStringLiteral("red");
    if (key == QLatin1String("md.health.low"))
        return QStringLiteral("orange");
    return QStringLiteral("green");
}

// Takes a fraction, not a percentage: 0.8 is already high, 0.79 is busy and 0.49 is good. As with
// storage, the higher limit has to come first.
QString cpuLevelKey(double cpuUsage)
{
    if (cpuUsage >= 0.8)
        return QStringLiteral("md.cpu.high");
    if (cpuUsage >= 0.5)
        return QStringLiteral("md.cpu.busy");
    return QStringLiteral("md.cpu.good");
}

QString thermalStateKey(int state)
{
    switch (state) {
    case 1:
        return QStringLiteral("md.thermal.fair");
    case 2:
        return QStringLiteral("md.thermal.serious");
    case 3:
        return QStringLiteral("md.thermal.critical");
    default:
        return QStringLiteral("md.thermal.nominal");
    }
}

QString temperatureText(double celsius)
{
    return QString::number(MenuBarRules::roundedDegrees(celsius)) + QStringLiteral("°C");
}

std::optional<QString> loadAverageText(const std::optional<QString> &loadAverage)
{
    if (!loadAverage)
        return std::nullopt;
    // Skipping empty parts makes a blank text give an empty list and lets leading spaces pass.
    // "1.52 1.71 1.80" gives three pieces, of which the first, "1.52", is used.
    const QStringList pieces = loadAverage->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    // The system writes the one-minute figure with two decimals and a point; shown in
    // the program's language like every other number.
    bool ok = false;
    const double value = pieces.first().toDouble(&ok);
    // A first piece that is not a number is shown as it came.
    if (!ok)
        return pieces.first();
    return decimalText(value, 2);
}

QString bytesText(qint64 bytes)
{
    return byteCountText(bytes);
}

// Fills the ring's share, the text inside it, the caption below and the tint. The network has no
// ring and keeps the empty defaults, in line with sections(), which gives it no "hero".
Gauge gauge(Monitor monitor, const SystemStats &stats, const std::optional<VolumeInfo> &volume)
{
    Gauge g;
    switch (monitor) {
    case Monitor::storage:
    {
        g.fraction = storageUsedFraction(volume, stats);
        const StorageFigures f = storageFigures(volume, stats);
        // Whole percent rounded up, as df(1) shows it.
        g.center = QString::number(f.total < 1 ? 0 : volumeUsedPercent(f.used, f.free)) + QLatin1Char('%');
        g.caption = localized(QStringLiteral("md.caption.total"), {bytesText(volume ? volume->totalBytes : 0)});
        g.tint = QStringLiteral("accent");
        break;
    }
    case Monitor::memory:
        // The check avoids dividing by zero before the first reading. Both counts become double
        // first, as whole-number division would give 0 for anything below a full memory; 8 GB of
        // 16 GB gives 0.5.
        g.fraction = stats.memoryTotal < 1 ? 0 : double(stats.memoryUsed) / double(stats.memoryTotal);
        g.center = bytesText(stats.memoryUsed);
        g.caption = localized(QStringLiteral("md.caption.of"), {bytesText(stats.memoryTotal)});
        g.tint = QStringLiteral("indigo");
        break;
    case Monitor::cpu:
        g.fraction = stats.cpuUsage;
        g.center = percentText(g.fraction);
        g.caption = localized(QStringLiteral("md.caption.currentLoad"));
        g.tint = QStringLiteral("orange");
        break;
    case Monitor::battery:
        // A machine without a battery says so, as the pop-up's tile does: no "0 %" charge.
        // A battery that charges but gives no level yet is there, without a figure.
        if (!stats.batteryLevel) {
            g.fraction = 0;
            g.center = QStringLiteral("—");
            g.caption = localized(stats.batteryCharging ? QStringLiteral("md.charging") : QStringLiteral("mb.battery.none"));
            g.tint = QStringLiteral("secondary");
            break;
        }
        // The break above has dealt with a missing level, so there is a value to read here.
        g.fraction = *stats.batteryLevel;
        g.center = percentText(g.fraction);
        g.caption = localized(stats.batteryCharging ? QStringLiteral("md.charging") : QStringLiteral("md.caption.charge"));
        g.tint = QStringLiteral("green");
        break;
    case Monitor::network:
        break;
    case Monitor::sensors: {
        // Empty both without temperature readings and when the readings name no hottest value.
        const std::optional<double> hottest = stats.temperatures ? stats.temperatures->hottest : std::nullopt;
        // The ring runs from 0 to 100 degrees: 65 gives 0.65, and 110 is capped at a full ring.
        g.fraction = hottest ? std::min(1.0, *hottest / 100.0) : 0;
        g.center = hottest ? QString::number(MenuBarRules::roundedDegrees(*hottest)) + QChar(0x00B0)
                           : QStringLiteral("—");
        g.caption = localized(QStringLiteral("md.sensors.hottest"));
        g.tint = QStringLiteral("red");
        break;
    }
    }
    return g;
}

// Rows appear in the order they are added here. Optional readings add their row only when present,
// so the number of rows can change from one sample to the next.
QList<LegendRow> legend(Monitor monitor, const SystemStats &stats, const MenuDetails &details,
                        const std::optional<VolumeInfo> &volume, int cores)
{
    QList<LegendRow> rows;
    // One key serves as both the label's text and the row's identity, so it may be used only once
    // within a monitor. "md.legend.temp" may serve the processor and the battery because their
    // rows never share a list.
    auto add = [&rows](const char *key, const QString &value, const char *color) {
        const QString k = QString::fromLatin1(key);
        rows.append({k, localized(k), value, QString::fromLatin1(color)});
    };
    const std::optional<TemperatureReadings> &t = stats.temperatures;
    switch (monitor) {
    case Monitor::storage:
        if (!volume)
            break;
        add("md.legend.used", bytesText(volume->used()), "accent");
        if (SystemFeatures::shared().hasPurgeableSpace())
            add("md.legend.purgeable", bytesText(volume->purgeableBytes), "pink");
        add("md.legend.free", bytesText(volume->freeBytes), "faint");
        if (t && t->ssd)
            add("md.legend.ssdTemp", temperatureText(*t->ssd), "teal");
        break;
    case Monitor::memory: {
        add("md.legend.used", bytesText(stats.memoryUsed), "indigo");
        // Used memory can reach or exceed the total, for instance while both are still 0; a result
        // below 1 is shown as zero instead of a negative size.
        const qint64 free = stats.memoryTotal - stats.memoryUsed;
        add("md.legend.free", free < 1 ? QStringLiteral("0 KB") : bytesText(free), "faint");
        if (details.swapUsedBytes)
            add("md.legend.swap", bytesText(*details.swapUsedBytes), "purple");
        break;
    }
    case Monitor::cpu:
        if (details.uptimeText)
            add("md.legend.uptime", *details.uptimeText, "orange");
        if (const auto load = loadAverageText(details.loadAverage))
            add("md.legend.loadAverage", *load, "purple");
        if (t && t->headline())
            add("md.legend.temp", temperatureText(*t->headline()), "red");
        add("md.legend.cores", QString::number(cores), "faint");
        break;
    case Monitor::battery:
        if (details.batteryHealthPercent)
            add("md.legend.health", QString::number(*details.batteryHealthPercent) + QLatin1Char('%'), "green");
        if (details.batteryCycleCount)
            add("md.legend.cycles", QString::number(*details.batteryCycleCount), "teal");
        if (stats.batteryTimeRemaining)
            add("md.legend.time", *stats.batteryTimeRemaining, "teal");
        if (t && t->battery)
            add("md.legend.temp", temperatureText(*t->battery), "orange");
        // Charging is tested before the level, as in gauge(), so a battery that charges without
        // giving a level is not reported as absent.
        add("md.legend.status",
            localized(stats.batteryCharging ? QStringLiteral("md.charging")
                      : !stats.batteryLevel   ? QStringLiteral("mb.battery.none")
                                              : QStringLiteral("md.onBattery")),
            "faint");
        break;
    case Monitor::network:
        break;
    case Monitor::sensors:
        // Without readings the list stays empty, and the view model's legendFallback() supplies a
        // sentence in its place.
        if (!t)
            break;
        if (t->cpu)
            add("md.sensor.cpu", temperatureText(*t->cpu), "orange");
        if (t->gpu)
            add("md.sensor.gpu", temperatureText(*t->gpu), "purple");
        if (t->ssd)
            add("md.sensor.ssd", temperatureText(*t->ssd), "teal");
        if (t->battery)
            add("md.sensor.battery", temperatureText(*t->battery), "green");
        if (t->board)
            add("md.sensor.board", temperatureText(*t->board), "secondary");
        add("md.info.peak", temperatureText(t->hottest.value_or(0)), "red");
        break;
    }
    return rows;
}

} // namespace MonitorDetailRules
