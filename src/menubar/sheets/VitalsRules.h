#pragma once

#include "monitor/AlertCenter.h"
#include "monitor/MonitorRecords.h"

#include <QList>
#include <QString>
#include <optional>

// The vitals sheet's figures as plain functions of one sample, the details, the power
// draw, the thermal state and the active alerts. Colours are named ("accent",
// "orange", "red", "indigo", "teal", "green", "yellow", "secondary"); the view maps
// them to the theme.
namespace VitalsRules {

// fraction × 100 rounded to the nearest whole number, halves away from zero (0.125
// gives 13, 0.999 gives 100); a value that is not a finite number gives 0.
qint64 roundedPercent(double fraction);

struct Gauge
{
    QString key; // the title's text key, also the card's identity
    double fraction = 0;
    QString center;
    QString caption;
    QString tint;
};
// CPU, Memory and Storage, left to right.
QList<Gauge> gauges(const SystemStats &stats);
// Red from 95 % used, orange from 88 %, else the accent (also without a total).
QString storageTint(const SystemStats &stats);

// "12.3 W" with a point in every language; the em dash without a reading.
QString powerText(const std::optional<double> &watts);

struct Tile
{
    QString key; // the title's text key
    QString icon;
    QString iconColor;
    QString value;
};
// Power, Thermal, Uptime and Alerts; `thermalState` as the system reports it (0 to 3).
QList<Tile> tiles(const std::optional<double> &powerWatts, int thermalState, const std::optional<QString> &uptime,
                  int alertCount);

struct SensorRow
{
    QString key; // the label's text key
    double celsius = 0;
    double fraction = 0; // min(c / 100, 1)
    QString tint;        // red from 85 °C, orange from 70 °C, else teal (unrounded)
    QString value;       // whole degrees followed by "°C"
};
// Whether there is anything to show: a reading of some component. A summary that
// counts no sensor and holds no reading is no reading at all.
bool hasTemperatures(const std::optional<TemperatureReadings> &readings);
// CPU, GPU, SSD, Battery, Board and Peak, each only with its reading.
QList<SensorRow> sensorRows(const std::optional<TemperatureReadings> &readings);
// "6 sensors"; empty without readings.
QString sensorCountText(const std::optional<TemperatureReadings> &readings);

// The computer's own battery: "87%" in the section header, none without a battery.
std::optional<QString> chargeText(const SystemStats &stats);
struct InfoRow
{
    QString key; // the label's text key
    QString value;
};
// Status, then remaining time, health and cycles where known. Without a battery the
// status says so instead of "On battery".
QList<InfoRow> batteryRows(const SystemStats &stats, const MenuDetails &details);

} // namespace VitalsRules
