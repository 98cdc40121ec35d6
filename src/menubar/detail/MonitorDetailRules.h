#pragma once

#include "engine/VolumeInfo.h"
#include "menubar/MonitorDetailState.h"
#include "monitor/MonitorRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The detail panel's figures as plain functions of a sample, the details and the
// chosen volume. Colours are named ("accent", "indigo", "orange", "green", "red",
// "pink", "teal", "purple", "faint", "secondary"); the view maps them to the theme.
namespace MonitorDetailRules {

// The sections of a monitor's panel, top to bottom: "header", "hero", "cpuSparkline",
// "grid", "vitals", "fans", "explanation", "processes", "devices", "network".
QStringList sections(MonitorDetailState::Monitor monitor);
// The explanation under the figures; empty for the network.
QString explanationKey(MonitorDetailState::Monitor monitor);

// The volume whose name is `chosen`, else the first; none without volumes.
std::optional<VolumeInfo> selectedVolume(const QList<VolumeInfo> &volumes, const QString &chosen);

// Used share of the chosen volume, else of the sample's home volume; 0 below 1 byte.
double storageUsedFraction(const std::optional<VolumeInfo> &volume, const SystemStats &stats);
// "md.health.critical" (≥ 0.95, red), "md.health.low" (≥ 0.88, orange) or
// "md.health.good" (green; also without a total).
QString storageLevelKey(const std::optional<VolumeInfo> &volume, const SystemStats &stats);
QString storageLevelColor(const std::optional<VolumeInfo> &volume, const SystemStats &stats);
// "md.cpu.high" from 0.8, "md.cpu.busy" from 0.5, else "md.cpu.good".
QString cpuLevelKey(double cpuUsage);
// 1 fair, 2 serious, 3 critical; 0 and anything else nominal.
QString thermalStateKey(int state);

// Whole degrees (halves away from zero) followed by "°C".
QString temperatureText(double celsius);
// The one-minute figure of "1.52 1.71 1.80"; none when absent or blank.
std::optional<QString> loadAverageText(const std::optional<QString> &loadAverage);
// The byte count as every figure shows it ("0 KB" for exactly 0).
QString bytesText(qint64 bytes);

struct Gauge
{
    double fraction = 0;
    QString center;
    QString caption;
    QString tint;
};
Gauge gauge(MonitorDetailState::Monitor monitor, const SystemStats &stats, const std::optional<VolumeInfo> &volume);

struct LegendRow
{
    QString key;   // the label's text key, also the row's identity
    QString label;
    QString value;
    QString color;
    bool operator==(const LegendRow &) const = default;
};
// The legend beside the gauge; `cores` is the processor count.
QList<LegendRow> legend(MonitorDetailState::Monitor monitor, const SystemStats &stats, const MenuDetails &details,
                        const std::optional<VolumeInfo> &volume, int cores);

} // namespace MonitorDetailRules
