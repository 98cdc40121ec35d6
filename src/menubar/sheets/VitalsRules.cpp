/*
 * Works out the gauges, tiles, sensor rows and battery rows of a vitals sheet from values handed
 * in, without keeping state. Captions and some values are localized during the call, so a caller
 * has to call again after a change of language, while the keys in the results are left for the
 * caller to translate. A missing reading turns into 0, an em dash, an empty result or a row left
 * out, depending on the figure.
 */
#include "menubar/sheets/VitalsRules.h"

#include "menubar/detail/MonitorDetailRules.h"
#include "platform/VolumeSource.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/NumberText.h"

#include <algorithm>
#include <cmath>

namespace VitalsRules {

namespace {

// A total below 1 means no reading and gives 0 instead of a division by zero; 6 of 8 gives 0.75.
double usedFraction(qint64 used, qint64 total)
{
    return total >= 1 ? double(used) / double(total) : 0.0;
}

// Takes a share, not a percentage: 0.874 becomes 87.4 and reads "87%".
QString percentText(double fraction)
{
    return QString::number(roundedPercent(fraction)) + QLatin1Char('%');
}

} // namespace

qint64 roundedPercent(double fraction)
{
    const double percent = fraction * 100;
    // Tested after the multiplication, which can itself overflow to infinity; converting such a
    // value or a NaN to an integer would be undefined.
    if (!std::isfinite(percent))
        return 0;
    return qint64(std::round(percent)); // std::round rounds halves away from zero
}

QString storageTint(const SystemStats &stats)
{
    // Comes first, so that an unread volume gets the accent whatever share is reported for it.
    if (stats.diskTotal < 1)
        return QStringLiteral("accent");
    const double used = stats.diskUsedShare();
    // The higher limit has to be tested first, since 0.95 also passes the one below. The share is
    // compared unrounded: 0.879 keeps the accent, 0.88 turns orange.
    if (used >= 0.95)
        return QStringLiteral("red");
    if (used >= 0.88)
        return QStringLiteral("orange");
    return QStringLiteral("accent");
}

// CPU and memory show their fraction rounded to the nearest percent. Storage takes its number from
// the used and free bytes, rounded up, so its centre text must not be derived again from the
// fraction.
QList<Gauge> gauges(const SystemStats &stats)
{
    const double memory = usedFraction(stats.memoryUsed, stats.memoryTotal);
    const double storage = stats.diskUsedShare();
    return {
        {QStringLiteral("md.monitor.cpu"), stats.cpuUsage, percentText(stats.cpuUsage),
         localized(QStringLiteral("md.caption.currentLoad")), QStringLiteral("orange")},
        {QStringLiteral("md.monitor.memory"), memory, percentText(memory),
         localized(QStringLiteral("md.caption.of"), {byteCountText(stats.memoryTotal)}), QStringLiteral("indigo")},
        // Whole percent rounded up, as df(1) shows it.
        {QStringLiteral("md.monitor.storage"), storage,
         QString::number(stats.diskTotal < 1 ? 0 : volumeUsedPercent(stats.diskUsedBytes(), stats.diskFree)) + QLatin1Char('%'),
         localized(QStringLiteral("md.legend.free")) + QLatin1Char(' ') + byteCountText(stats.diskFree),
         storageTint(stats)},
    };
}

QString powerText(const std::optional<double> &watts)
{
    // A reading of 0 is still a reading and gets its number; the dash is for none or a non-finite
    // one.
    if (!watts || !std::isfinite(*watts))
        return QStringLiteral("\u2014");
    return decimalText(*watts, 1) + QStringLiteral(" W");
}

QList<Tile> tiles(const std::optional<double> &powerWatts, int thermalState, const std::optional<QString> &uptime,
                  int alertCount)
{
    // Values are finished texts, the keys are not. A count of 0 alerts is still written out, in
    // the secondary colour.
    return {
        {QStringLiteral("vitals.power"), QStringLiteral("bolt.fill"), QStringLiteral("yellow"), powerText(powerWatts)},
        {QStringLiteral("vitals.thermal"), QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("green"),
         localized(MonitorDetailRules::thermalStateKey(thermalState))},
        {QStringLiteral("vitals.uptime"), QStringLiteral("clock"), QStringLiteral("teal"),
         uptime ? *uptime : QStringLiteral("\u2014")},
        {QStringLiteral("vitals.alerts"), QStringLiteral("exclamationmark.triangle.fill"),
         alertCount > 0 ? QStringLiteral("orange") : QStringLiteral("secondary"), QString::number(alertCount)},
    };
}

bool hasTemperatures(const std::optional<TemperatureReadings> &readings)
{
    if (!readings)
        return false;
    const TemperatureReadings &t = *readings;
    // The components are tested for presence, not for value, so 0 °C counts. A sensor count alone
    // is enough too: then there is a count text but sensorRows() gives no rows.
    return t.sensorCount > 0 || t.cpu || t.gpu || t.ssd || t.battery || t.board || t.hottest;
}

QList<SensorRow> sensorRows(const std::optional<TemperatureReadings> &readings)
{
    QList<SensorRow> rows;
    if (!hasTemperatures(readings))
        return rows;
    const TemperatureReadings &t = *readings;
    // Appends a row for a finite reading and skips the rest, so the order of the calls below is
    // the order on the sheet.
    const auto add = [&rows](const char *key, const std::optional<double> &c) {
        if (!c || !std::isfinite(*c))
            return;
        SensorRow row;
        row.key = QString::fromLatin1(key);
        row.celsius = *c;
        // Capped at the top for the bar: 42 °C gives 0.42, 105 °C gives 1.
        row.fraction = std::min(*c / 100.0, 1.0);
        // Goes by the unrounded reading: 84.9 °C is still orange, whatever its text rounds to.
        row.tint = *c >= 85 ? QStringLiteral("red") : *c >= 70 ? QStringLiteral("orange") : QStringLiteral("teal");
        row.value = MonitorDetailRules::temperatureText(*c);
        rows.append(row);
    };
    add("md.sensor.cpu", t.cpu);
    add("md.sensor.gpu", t.gpu);
    add("md.sensor.ssd", t.ssd);
    add("md.sensor.battery", t.battery);
    add("md.sensor.board", t.board);
    add("md.info.peak", t.hottest);
    return rows;
}

QString sensorCountText(const std::optional<TemperatureReadings> &readings)
{
    // Also guards the access below, as it is false without readings.
    if (!hasTemperatures(readings))
        return QString();
    return localized(QStringLiteral("md.sensors.count"), {readings->sensorCount});
}

std::optional<QString> chargeText(const SystemStats &stats)
{
    if (!stats.batteryLevel)
        return std::nullopt;
    // The level is a share from the sample: 0.87 reads "87%".
    return percentText(*stats.batteryLevel);
}

QList<InfoRow> batteryRows(const SystemStats &stats, const MenuDetails &details)
{
    QList<InfoRow> rows;
    // The level decides first whether there is a battery; the charging flag counts only after
    // that.
    const QString status = !stats.batteryLevel      ? QStringLiteral("vitals.noBattery")
                           : stats.batteryCharging ? QStringLiteral("md.charging")
                                                   : QStringLiteral("md.onBattery");
    rows.append({QStringLiteral("md.legend.status"), localized(status)});
    if (stats.batteryTimeRemaining)
        rows.append({QStringLiteral("md.legend.time"), *stats.batteryTimeRemaining});
    // Health is already a percentage, unlike the battery level, so it is not multiplied by 100.
    if (details.batteryHealthPercent)
        rows.append({QStringLiteral("md.legend.health"), QString::number(*details.batteryHealthPercent) + QLatin1Char('%')});
    if (details.batteryCycleCount)
        rows.append({QStringLiteral("md.legend.cycles"), QString::number(*details.batteryCycleCount)});
    return rows;
}

} // namespace VitalsRules
