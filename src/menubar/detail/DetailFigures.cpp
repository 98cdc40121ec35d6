/*
 * Picks and words the text figures of the detail panel for one monitor from a sample, the details
 * and an optional volume. Nothing is kept between calls, and texts are looked up by key on each
 * call, so a result holds the language of that moment. The drive-health and memory-pressure
 * helpers serve both vitals() and infoTiles(), which keeps the two views in agreement. Values that
 * may be absent are tested before use: vitals() leaves their rows out, while infoTiles() puts a
 * dash or a zero in place.
 */
#include "menubar/detail/DetailFigures.h"

#include "menubar/MenuBarRules.h"
#include "settings/Localization.h"

using MonitorDetailState::Monitor;
namespace Rules = MonitorDetailRules;

namespace DetailFigures {

namespace {

const QString missing = QStringLiteral("—");

QString percentFigure(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace

// Five monitors return from inside the switch. Sensors breaks out of it, and the lines after the
// switch serve that case, so a new monitor without its own return would get the sensors text.
QString subtitle(Monitor monitor, const SystemStats &stats, const MenuDetails &details,
                 const std::optional<VolumeInfo> &volume)
{
    switch (monitor) {
    case Monitor::storage:
        // The pop-up's storage tile names an unreadable home volume the same way.
        return volume ? volume->name : localized(QStringLiteral("mb.disk"));
    case Monitor::memory:
        return localized(QStringLiteral("md.subtitle.memory"),
                         {Rules::bytesText(stats.memoryUsed), Rules::bytesText(stats.memoryTotal)});
    case Monitor::cpu:
        // Without an uptime the line falls back to a fixed text, so the subtitle does not depend
        // on that detail having been read.
        return details.uptimeText ? *details.uptimeText : localized(QStringLiteral("md.subtitle.live"));
    case Monitor::battery:
        return MenuBarRules::batteryText(stats);
    case Monitor::network:
        return localized(QStringLiteral("md.subtitle.network"));
    case Monitor::sensors:
        break;
    }
    // Absent readings get their own text; readings that are present with a count of zero still go
    // through the counted one.
    if (!stats.temperatures)
        return localized(QStringLiteral("md.sensors.none"));
    return localized(QStringLiteral("md.sensors.count"), {stats.temperatures->sensorCount});
}

QString driveHealthText(const std::optional<QString> &smartStatus)
{
    if (!smartStatus || smartStatus->isEmpty())
        return missing;
    // The lower-case copy is for matching only; an unrecognised status is returned below in its
    // original spelling.
    const QString status = smartStatus->toLower();
    if (status.contains(QLatin1String("verified")))
        return localized(QStringLiteral("md.drive.good"));
    if (status.contains(QLatin1String("not supported")))
        return localized(QStringLiteral("md.drive.unsupported"));
    if (status.contains(QLatin1String("failing")))
        return localized(QStringLiteral("md.drive.failing"));
    return *smartStatus;
}

// Returns a text key, not a text: callers pass it through localized() themselves.
QString memoryPressureKey(const SystemStats &stats)
{
    // Keeps the division below away from a zero or negative total.
    if (stats.memoryTotal < 1)
        return QStringLiteral("md.pressure.good");
    // The casts keep the fraction: 12 of 16 gives 0.75, elevated; 14 of 16 gives 0.875, high; 8 of
    // 16 gives 0.5, good.
    const double f = double(stats.memoryUsed) / double(stats.memoryTotal);
    // The higher limit has to be tested first, as a share of 0.85 also passes the 0.70 test.
    if (f >= 0.85)
        return QStringLiteral("md.pressure.high");
    if (f >= 0.70)
        return QStringLiteral("md.pressure.elevated");
    return QStringLiteral("md.pressure.good");
}

QList<VitalsItem> vitals(const SystemStats &stats, const MenuDetails &details)
{
    QList<VitalsItem> items;
    // The one key serves as the row's identity and, once looked up, as its title. The lambda holds
    // a reference to the local list, so it must not outlive this call.
    auto add = [&items](const char *key, const QString &value, const char *color, const char *explanation) {
        const QString k = QString::fromLatin1(key);
        items.append({{k, localized(k), value, QString::fromLatin1(color)},
                      localized(QString::fromLatin1(explanation))});
    };
    add("md.info.driveHealth", driveHealthText(details.smartStatus), "accent", "md.vital.drive");
    add("md.info.pressure", localized(memoryPressureKey(stats)), "purple", "md.vital.pressure");
    // An unknown health, cycle count or uptime adds no row, so the list has two to five items.
    if (details.batteryHealthPercent)
        add("md.legend.health", percentFigure(*details.batteryHealthPercent), "green", "md.vital.health");
    if (details.batteryCycleCount)
        add("md.legend.cycles", QString::number(*details.batteryCycleCount), "teal", "md.vital.cycles");
    if (details.uptimeText)
        add("md.legend.uptime", *details.uptimeText, "orange", "md.vital.uptime");
    return items;
}

QList<InfoTile> infoTiles(Monitor monitor, const SystemStats &stats, const MenuDetails &details,
                          const std::optional<VolumeInfo> &volume)
{
    QList<InfoTile> tiles;
    // Without a colour argument the tile's colour stays empty; here only the storage level passes
    // one.
    auto add = [&tiles](const char *symbol, const char *key, const QString &value, const QString &color = {}) {
        const QString k = QString::fromLatin1(key);
        tiles.append({k, QString::fromLatin1(symbol), localized(k), value, color});
    };
    const std::optional<TemperatureReadings> &t = stats.temperatures;
    switch (monitor) {
    case Monitor::storage:
        add("internaldrive.fill", "md.info.driveHealth", driveHealthText(details.smartStatus));
        add("heart.fill", "md.info.space", localized(Rules::storageLevelKey(volume, stats)),
            Rules::storageLevelColor(volume, stats));
        // With no volume the total is worded from 0 bytes instead of a dash.
        add("internaldrive", "md.info.total", Rules::bytesText(volume ? volume->totalBytes : 0));
        break;
    case Monitor::memory: {
        add("arrow.left.arrow.right", "md.legend.swap", Rules::bytesText(details.swapUsedBytes.value_or(0)));
        // The used figure can exceed the total: 17 used of 16 would give -1, which is shown as 0.
        const qint64 free = stats.memoryTotal - stats.memoryUsed;
        add("memorychip", "md.legend.free", Rules::bytesText(free < 1 ? 0 : free));
        add("gauge.with.dots.needle.33percent", "md.info.pressure", localized(memoryPressureKey(stats)));
        break;
    }
    case Monitor::cpu:
        // An absent figure becomes a dash so that its tile stays and the row keeps its three
        // places.
        add("clock", "md.legend.uptime", details.uptimeText.value_or(missing));
        add("gauge.medium", "md.info.load", Rules::loadAverageText(details.loadAverage).value_or(missing));
        add("cpu", "md.info.state", localized(Rules::cpuLevelKey(stats.cpuUsage)));
        break;
    case Monitor::battery:
        add("heart.fill", "md.legend.health",
            details.batteryHealthPercent ? percentFigure(*details.batteryHealthPercent) : missing);
        add("arrow.triangle.2.circlepath", "md.legend.cycles",
            details.batteryCycleCount ? QString::number(*details.batteryCycleCount) : missing);
        add("clock", "md.info.time", stats.batteryTimeRemaining.value_or(missing));
        break;
    case Monitor::network:
        break;
    case Monitor::sensors:
        add("thermometer.medium", "md.sensors", QString::number(t ? t->sensorCount : 0));
        // Two things can be absent here: the readings as a whole and the hottest value within
        // them. The order of the test matters, as t may only be dereferenced once it is known to
        // be set.
        add("flame.fill", "md.info.peak", t && t->hottest ? Rules::temperatureText(*t->hottest) : missing);
        add("gauge.with.dots.needle.67percent", "md.info.thermal",
            localized(Rules::thermalStateKey(stats.thermalState)));
        break;
    }
    return tiles;
}

} // namespace DetailFigures
