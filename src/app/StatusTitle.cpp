/*
 * Turns a metric name and a sample into the short text for the status icon. Data goes from the
 * monitor's stats through statusFiguresFrom into a plain StatusFigures, and statusTitle formats
 * one figure of it without touching the monitor. A missing reading gives an empty title.
 */
#include "app/StatusTitle.h"

#include "monitor/SystemMonitor.h"

#include <cmath>

namespace {

QString wholeNumber(double value)
{
    // std::round rounds halves away from zero; no grouping, no locale.
    return QString::number(static_cast<qint64>(std::round(value)));
}

} // namespace

QString statusTitle(const QString &metric, const StatusFigures &f)
{
    if (metric == QLatin1String("cpu"))
        return wholeNumber(f.cpuUsage * 100.0) + QLatin1Char('%');
    if (metric == QLatin1String("memory")) {
        // A total below 1 would make the division meaningless, so it counts as 0%. With 6 used of
        // 16 the share is 0.375, shown as 38%.
        const double share = f.memoryTotal < 1 ? 0.0 : double(f.memoryUsed) / double(f.memoryTotal);
        return wholeNumber(share * 100.0) + QLatin1Char('%');
    }
    if (metric == QLatin1String("temp")) {
        if (!f.hasTemperatures)
            return {};
        // The CPU's own reading wins; the hottest one is used only when there is none.
        const std::optional<double> reading = f.cpuTemperature ? f.cpuTemperature : f.hottestTemperature;
        if (!reading)
            return {};
        return wholeNumber(*reading) + QChar(0x00B0);
    }
    if (metric == QLatin1String("battery")) {
        if (!f.batteryLevel)
            return {};
        return wholeNumber(*f.batteryLevel * 100.0) + QLatin1Char('%');
    }
    return {};
}

StatusFigures statusFiguresFrom(const SystemStats &stats)
{
    StatusFigures f;
    f.cpuUsage = stats.cpuUsage;
    f.memoryUsed = stats.memoryUsed;
    f.memoryTotal = stats.memoryTotal;
    f.batteryLevel = stats.batteryLevel;
    if (stats.temperatures) {
        f.hasTemperatures = true;
        f.cpuTemperature = stats.temperatures->cpu;
        f.hottestTemperature = stats.temperatures->hottest;
    }
    return f;
}

StatusFigures currentStatusFigures()
{
    return statusFiguresFrom(SystemMonitor::shared().stats());
}
