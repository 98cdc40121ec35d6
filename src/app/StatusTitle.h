#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The figures the status item's title can show, taken from the monitor's latest sample.
struct StatusFigures
{
    double cpuUsage = 0;            // 0 to 1
    qint64 memoryUsed = 0;
    qint64 memoryTotal = 0;
    std::optional<double> batteryLevel; // 0 to 1; none without a battery
    bool hasTemperatures = false;
    std::optional<double> cpuTemperature;     // degrees Celsius
    std::optional<double> hottestTemperature; // degrees Celsius
};

// The status item's title for the metric stored under "app.menuBarMetric": "cpu",
// "memory", "temp", "battery"; anything else (also "icon") gives "" (icon only).
// Numbers are rounded to the nearest whole number, halves away from zero.
QString statusTitle(const QString &metric, const StatusFigures &figures);

class SystemStats;
StatusFigures statusFiguresFrom(const SystemStats &stats);

// The figures of the shared system monitor's current sample.
StatusFigures currentStatusFigures();
