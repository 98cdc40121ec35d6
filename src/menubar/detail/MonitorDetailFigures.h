#pragma once

#include "engine/VolumeInfo.h"
#include "menubar/KeyedRowModel.h"
#include "menubar/MonitorDetailState.h"
#include "monitor/MonitorRecords.h"

#include <QObject>
#include <QQmlEngine>
#include <optional>

// What the detail panel says in words for one sample: the subtitle, the vitals items
// of the sensors monitor and the row of information tiles. The panel's view model
// hands in every new sample; the lists change in place.
class MonitorDetailFigures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the monitor detail view model")

    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    // Rows of key, label, value, color and explanation.
    Q_PROPERTY(KeyedRowModel *vitals READ vitals CONSTANT)
    // Rows of key, symbol, title, value and color (empty: the primary text colour).
    Q_PROPERTY(KeyedRowModel *infoTiles READ infoTiles CONSTANT)

public:
    explicit MonitorDetailFigures(QObject *parent = nullptr);

    void update(std::optional<MonitorDetailState::Monitor> monitor, const SystemStats &stats,
                const MenuDetails &details, const std::optional<VolumeInfo> &volume);

    QString subtitle() const { return m_subtitle; }
    KeyedRowModel *vitals() { return &m_vitals; }
    KeyedRowModel *infoTiles() { return &m_infoTiles; }

Q_SIGNALS:
    void subtitleChanged();

private:
    QString m_subtitle;
    KeyedRowModel m_vitals;
    KeyedRowModel m_infoTiles;
};
