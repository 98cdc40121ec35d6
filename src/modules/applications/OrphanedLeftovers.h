#pragma once

#include "engine/RemovalService.h"
#include "engine/ScanModels.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

// The orphaned leftovers the Applications screen lists: the files of applications removed
// earlier, as the newest scan found them, and their removal to the Trash or by shredding
// on the engine's removal road (plan, act, one record, the result).
// The view model owns it and passes its signals on as its own.
//
// Lives on the main thread; the scan and the removal run on worker threads and report
// back here. A scan carries a generation: only the newest result is published.
class OrphanedLeftovers : public QObject
{
    Q_OBJECT

public:
    OrphanedLeftovers(std::function<QList<LeftoverItem>()> findOrphans, QObject *parent = nullptr);
    // How the removal moves, deletes and shreds (the engine's defaults when unset).
    void setActors(const RemovalService::Actors &actors) { m_actors = actors; }

    const QList<LeftoverItem> &items() const { return m_orphans; }
    // The listed orphans among `ids`, in list order.
    QList<LeftoverItem> withIDs(const QStringList &ids) const;

    bool isScanning() const { return m_isScanningLeftovers; }
    void setScanning(bool scanning);
    bool hasScanned() const { return m_hasScannedLeftovers; }
    // Counts the leftovers as scanned without a scan (demo mode's samples).
    void markScanned();

    // A new scan; the newest one's result replaces the list.
    void scan();
    // Moves the items to the Trash or shreds them, records the removal once and reports
    // its result; the list loses those that left the disk.
    void remove(const QList<LeftoverItem> &items, bool shred);

Q_SIGNALS:
    void itemsChanged();
    void scanChanged();
    // A removal finished (after its statistics were recorded): what it did, as
    // RemovalService::forView says.
    void removalFinished(const QVariantMap &result);
    void deleted();

private:
    void setOrphans(QList<LeftoverItem> items);

    std::function<QList<LeftoverItem>()> m_findOrphans;
    RemovalService::Actors m_actors;
    QList<LeftoverItem> m_orphans;
    bool m_isScanningLeftovers = false;
    bool m_hasScannedLeftovers = false;
    quint64 m_orphansGeneration = 0;
};
