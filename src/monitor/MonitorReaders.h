#pragma once

#include "monitor/MonitorRecords.h"
#include "platform/SystemSources.h"
#include "settings/LocalizedText.h"

#include <QPair>

// The monitor's readers: each turns raw readings of SystemSources into the values
// the monitor publishes. None reports an error; a missing reading gives none.
namespace MonitorReaders {

enum class TemperatureCategory { none, cpu, gpu, battery, ssd, board };

// The component a sensor belongs to, by its chip (driver or thermal zone type) and label.
TemperatureCategory classifySensor(const QString &chip, const QString &label);
// The hottest reading per component; readings outside the open range 0..125 °C are
// ignored. None when no sensor gave a plausible reading.
std::optional<TemperatureReadings> summarizeTemperatures(const QList<TemperatureSensor> &sensors);

// (used, total) bytes: used = MemTotal − MemAvailable; (0, 0) when unreadable.
QPair<qint64, qint64> memoryFigures(const MemoryInfo &info);

// The internal battery: the first supply of type Battery that is not a device's,
// is present and has a readable level. (level 0..1, charging).
std::optional<QPair<double, bool>> internalBattery(const QList<PowerSupplyReading> &supplies);
// The remaining or time-to-full text, "2:15 left" / "0:45 until full". The desktop's
// estimate when there is one, else the battery's own figures.
std::optional<QString> batteryTimeText(bool charging, const std::optional<BatteryEstimate> &estimate,
                                       const QList<PowerSupplyReading> &supplies);
// The same kept as its key and figures, to be read in the language in use when shown.
std::optional<LocalizedText> batteryTimeWords(bool charging, const std::optional<BatteryEstimate> &estimate,
                                              const QList<PowerSupplyReading> &supplies);

std::optional<int> batteryHealthPercent(const QList<PowerSupplyReading> &supplies);
std::optional<int> batteryCycleCount(const QList<PowerSupplyReading> &supplies);
std::optional<qint64> swapUsed(const MemoryInfo &info);
std::optional<QString> uptimeText(std::optional<double> seconds);

// The busiest processes between two snapshots taken `seconds` apart: CPU share in
// percent of one processor (as a process viewer shows it), memory share of `memoryTotal`.
// Busiest first, at most `limit` (all of them when it is negative); processes not in
// both snapshots are left out.
QList<TopProcess> topProcesses(const QList<ProcessTimes> &before, const QList<ProcessTimes> &after,
                               double seconds, qint64 ticksPerSecond, qint64 memoryTotal,
                               qsizetype limit = 15);
// The processes holding the most resident memory in the second snapshot, largest
// first, at most `limit`: a process that sat idle counts too (with no CPU share when
// it was not in the first snapshot). Empty without a memory total.
QList<TopProcess> topProcessesByMemory(const QList<ProcessTimes> &before, const QList<ProcessTimes> &after,
                                       double seconds, qint64 ticksPerSecond, qint64 memoryTotal,
                                       qsizetype limit = 15);

} // namespace MonitorReaders
