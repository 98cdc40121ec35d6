/*
 * Turns one monitor sample into the numbers, texts, symbols and localization keys that the pop-up
 * displays. The functions keep no state and share their thresholds and rounding: percentages are
 * cut off, degrees are rounded, and totals below 1 byte are caught before any division by them
 * here. The advice functions belong together: advice() picks a case from the sample, and the
 * others map it to its symbol and text keys. Functions ending in Key return a key for the caller
 * to localize, while the Text functions return finished words.
 */
#include "menubar/MenuBarRules.h"

#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "ui/ByteRate.h"

#include <QStringList>
#include <cmath>

namespace MenuBarRules {

namespace {

const QString separator = QStringLiteral(" · ");

double usedShare(qint64 used, qint64 total)
{
    return double(used) / double(total);
}

QString degreesText(double celsius)
{
    return QString::number(roundedDegrees(celsius)) + QChar(0x00B0);
}

} // namespace

int healthScore(const SystemStats &stats)
{
    int score = 0;
    // The total is tested first, so a share is only worked out when there is something to divide
    // by. 88 of 100 used earns no point, 87 does.
    if (stats.diskTotal < 1 || stats.diskUsedShare() < 0.88)
        ++score;
    if (stats.memoryTotal < 1 || usedShare(stats.memoryUsed, stats.memoryTotal) < 0.85)
        ++score;
    if (stats.cpuUsage < 0.75)
        ++score;
    return score;
}

QString healthWordKey(int score)
{
    // A score of 3 takes the default branch, as does any number outside 0 to 2.
    switch (score) {
    case 0:
        return QStringLiteral("mb.health.poor");
    case 1:
        return QStringLiteral("mb.health.fair");
    case 2:
        return QStringLiteral("mb.health.good");
    default:
        return QStringLiteral("mb.health.excellent");
    }
}

int truncatedPercent(double fraction)
{
    const double percent = fraction * 100.0;
    // Clamping would let NaN through, and converting NaN to int is undefined, so it is caught
    // first. A fraction of 0.756 becomes 75.6 and then 75.
    if (!std::isfinite(percent))
        return 0;
    // Far outside any real reading; keeps the conversion defined.
    return int(std::trunc(std::clamp(percent, -1.0e6, 1.0e6)));
}

int memoryPercent(const SystemStats &stats)
{
    if (stats.memoryTotal < 1)
        return 0;
    return truncatedPercent(usedShare(stats.memoryUsed, stats.memoryTotal));
}

qint64 roundedDegrees(double celsius)
{
    // The same guard as in truncatedPercent(): NaN passes a clamp unchanged and has no integer
    // value.
    if (!std::isfinite(celsius))
        return 0;
    return qint64(std::round(std::clamp(celsius, -1.0e6, 1.0e6))); // std::round: halves away from zero
}

bool diskNearlyFull(const SystemStats &stats)
{
    return stats.diskTotal >= 1 && stats.diskUsedShare() >= 0.88;
}

bool fileCacheFillsMemory(qint64 memoryUsed, std::optional<qint64> memoryCache, qint64 memoryTotal)
{
    if (memoryTotal < 1 || !memoryCache || *memoryCache < 1)
        return false;
    const double cache = double(*memoryCache);
    // A negative "in use" figure counts as 0. With a total of 16, 8 in use and 6 of cache, 6
    // reaches 4 and 14 reaches 13.6, so the cache is to blame. With 14 in use and 1 of cache it is
    // not, since 1 is below 4.
    const double taken = double(std::max<qint64>(0, memoryUsed)) + cache;
    return cache >= 0.25 * double(memoryTotal) && taken >= 0.85 * double(memoryTotal);
}

bool fileCacheFillsMemory(const SystemStats &stats)
{
    return fileCacheFillsMemory(stats.memoryUsed, stats.memoryCache, stats.memoryTotal);
}

QString networkValueText(const SystemStats &stats)
{
    // Offline replaces both rates, so old or zero speeds are not displayed for a lost connection.
    if (!stats.networkConnected)
        return localized(QStringLiteral("mb.network.offline"));
    return QStringLiteral("↓ ") + formatByteRate(stats.networkDown) + QStringLiteral("  ↑ ")
           + formatByteRate(stats.networkUp);
}

std::optional<double> pulseTemperature(const SystemStats &stats)
{
    if (!stats.temperatures)
        return std::nullopt;
    return stats.temperatures->headline();
}

QString storageValueText(const SystemStats &stats)
{
    // Before the first sample there is no volume figure: a dash, never "0 KB" free.
    if (stats.diskTotal < 1)
        return localized(QStringLiteral("mb.storage.value"), {QStringLiteral("—")});
    return localized(QStringLiteral("mb.storage.value"), {byteCountText(stats.diskFree)});
}

QString batteryText(const SystemStats &stats)
{
    if (!stats.batteryLevel)
        return localized(QStringLiteral("mb.battery.none"));
    // Cut off, not rounded: a level of 0.999 reads 99, so 100 appears only for a full battery.
    const int percent = truncatedPercent(*stats.batteryLevel);
    QString text = localized(stats.batteryCharging ? QStringLiteral("mb.battery.charging")
                                                   : QStringLiteral("mb.battery.onBattery"),
                             {percent});
    if (stats.batteryTimeRemaining)
        text += separator + *stats.batteryTimeRemaining;
    return text;
}

QString sensorsText(const SystemStats &stats)
{
    if (!stats.temperatures)
        return localized(QStringLiteral("md.sensors.none"));
    const TemperatureReadings &t = *stats.temperatures;
    // Unknown readings are left out together with their separator, giving for example "CPU 54° ·
    // SSD 41°".
    QStringList parts;
    if (t.cpu)
        parts.append(QStringLiteral("CPU ") + degreesText(*t.cpu));
    if (t.ssd)
        parts.append(QStringLiteral("SSD ") + degreesText(*t.ssd));
    if (t.battery)
        parts.append(localized(QStringLiteral("md.sensor.battery")) + QLatin1Char(' ') + degreesText(*t.battery));
    return parts.join(separator);
}

Advice advice(const SystemStats &stats)
{
    // The order is the priority: with a nearly full disk and a cache that fills the memory, the
    // disk advice wins.
    if (diskNearlyFull(stats))
        return Advice::disk;
    if (fileCacheFillsMemory(stats))
        return Advice::memory;
    return Advice::keep;
}

QString adviceSymbol(Advice advice)
{
    switch (advice) {
    case Advice::disk:
        return QStringLiteral("internaldrive");
    case Advice::memory:
        return QStringLiteral("memorychip");
    case Advice::keep:
        break;
    }
    return QStringLiteral("sparkles");
}

QString adviceTitleKey(Advice advice)
{
    switch (advice) {
    case Advice::disk:
        return QStringLiteral("mb.rec.diskTitle");
    case Advice::memory:
        return QStringLiteral("mb.rec.memoryTitle");
    case Advice::keep:
        break;
    }
    return QStringLiteral("mb.rec.keepTitle");
}

QString adviceTextKey(Advice advice)
{
    switch (advice) {
    case Advice::disk:
        return QStringLiteral("mb.rec.diskText");
    case Advice::memory:
        return QStringLiteral("mb.rec.memoryText");
    case Advice::keep:
        break;
    }
    return QStringLiteral("mb.rec.keepText");
}

QString adviceActionKey(Advice advice)
{
    // Disk and keep share one label because both open Smart Scan; only the memory advice acts by
    // itself.
    return advice == Advice::memory ? QStringLiteral("mb.rec.freeRAM") : QStringLiteral("mb.rec.openSmartScan");
}

QString trashSummary(int items, qint64 bytes, bool accessible, bool bytesKnown)
{
    // Access matters only when nothing was counted: then it decides between "empty" and "no
    // access". A positive count is reported either way.
    if (items < 1)
        return localized(accessible ? QStringLiteral("mb.emptyValue") : QStringLiteral("mb.trash.noAccess"));
    if (bytesKnown)
        return localized(QStringLiteral("mb.trash.summary"), {items, byteCountText(bytes)});
    return localized(QStringLiteral("mb.trash.items"), {items});
}

QString alertKindSymbol(AlertKind kind)
{
    switch (kind) {
    case AlertKind::temperature:
        return QStringLiteral("thermometer.high");
    case AlertKind::disk:
        return QStringLiteral("internaldrive");
    case AlertKind::cpu:
        return QStringLiteral("cpu");
    case AlertKind::battery:
        break;
    }
    return QStringLiteral("battery.25");
}

QString openLabel()
{
    // The replacement runs on the localized text, so a translation that lacks the short name comes
    // back unchanged.
    return localized(QStringLiteral("mb.open")).replace(QStringLiteral("Brinmoor"), QStringLiteral("Brinmoor Korvi"));
}

} // namespace MenuBarRules
