/*
 * Turns one sample into the panel's wording. DetailFigures works out the subtitle, vitals and
 * tiles; update() repacks them as keyed maps for the two row models. Without a monitor the
 * subtitle and both lists become empty.
 */
#include "menubar/detail/MonitorDetailFigures.h"

#include "menubar/detail/DetailFigures.h"

using MonitorDetailState::Monitor;

// The names listed here must match the map keys filled in by update().
MonitorDetailFigures::MonitorDetailFigures(QObject *parent)
    : QObject(parent)
    , m_vitals({"label", "value", "color", "explanation"})
    , m_infoTiles({"symbol", "title", "value", "color"})
{
}

void MonitorDetailFigures::update(std::optional<Monitor> monitor, const SystemStats &stats,
                                  const MenuDetails &details, const std::optional<VolumeInfo> &volume)
{
    const QString subtitle = monitor ? DetailFigures::subtitle(*monitor, stats, details, volume) : QString();
    // Compared first, so a sample that leaves the wording unchanged emits nothing.
    if (subtitle != m_subtitle) {
        m_subtitle = subtitle;
        Q_EMIT subtitleChanged();
    }

    // Stays empty for the other monitors and is still handed over, which clears vitals left from
    // the sensors monitor.
    QList<QVariantMap> vitals;
    if (monitor == Monitor::sensors) {
        for (const DetailFigures::VitalsItem &item : DetailFigures::vitals(stats, details)) {
            vitals.append({{QStringLiteral("key"), item.row.key},
                           {QStringLiteral("label"), item.row.label},
                           {QStringLiteral("value"), item.row.value},
                           {QStringLiteral("color"), item.row.color},
                           {QStringLiteral("explanation"), item.explanation}});
        }
    }
    m_vitals.setRows(vitals);

    QList<QVariantMap> tiles;
    if (monitor) {
        for (const DetailFigures::InfoTile &tile : DetailFigures::infoTiles(*monitor, stats, details, volume)) {
            tiles.append({{QStringLiteral("key"), tile.key},
                          {QStringLiteral("symbol"), tile.symbol},
                          {QStringLiteral("title"), tile.title},
                          {QStringLiteral("value"), tile.value},
                          {QStringLiteral("color"), tile.color}});
        }
    }
    m_infoTiles.setRows(tiles);
}
