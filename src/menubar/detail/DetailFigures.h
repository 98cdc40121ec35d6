#pragma once

#include "engine/VolumeInfo.h"
#include "menubar/MonitorDetailState.h"
#include "menubar/detail/MonitorDetailRules.h"
#include "monitor/MonitorRecords.h"

#include <QList>
#include <QString>
#include <optional>

// The detail panel's figures in words: the subtitle under the title, the vitals of the
// sensors monitor, the drive-health and memory-pressure words and the row of three
// information tiles. Plain functions of a sample, the details and the chosen volume.
namespace DetailFigures {

// The line under the monitor's title.
QString subtitle(MonitorDetailState::Monitor monitor, const SystemStats &stats, const MenuDetails &details,
                 const std::optional<VolumeInfo> &volume);

// The drive's SMART verdict as a word: "Good" for a status containing "verified",
// "Not supported", "Failing" (tested in that order, any letter case), any other
// status as it stands, "—" without one.
QString driveHealthText(const std::optional<QString> &smartStatus);
// "md.pressure.high" from 85 % of the memory in use, "md.pressure.elevated" from
// 70 %, else "md.pressure.good" (also without a total).
QString memoryPressureKey(const SystemStats &stats);

// One vitals item: a legend row with its explanation under it.
struct VitalsItem
{
    MonitorDetailRules::LegendRow row;
    QString explanation;
};
// The drive and pressure always, then battery health, cycles and uptime when known.
QList<VitalsItem> vitals(const SystemStats &stats, const MenuDetails &details);

// One information tile: a symbol and a title over a value.
struct InfoTile
{
    QString key; // the title's text key, also the tile's identity
    QString symbol;
    QString title;
    QString value;
    QString color; // a named colour for the value; empty for the primary text colour
};
// Three tiles for every monitor but the network, which has none.
QList<InfoTile> infoTiles(MonitorDetailState::Monitor monitor, const SystemStats &stats, const MenuDetails &details,
                          const std::optional<VolumeInfo> &volume);

} // namespace DetailFigures
