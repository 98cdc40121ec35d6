#pragma once

#include "engine/RemovalService.h"
#include "modules/applications/InstallerFinder.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

// The installers in Downloads that the Applications screen lists, as the newest scan
// found them, and their removal on the engine's removal road: to the Trash or by
// shredding, or one at once to the Trash from its row; each removal is recorded once
// and reports its result. The view model owns it and passes its signals on as its own.
//
// Lives on the main thread; the scan and the removals run on worker threads and report
// back here. A scan carries a generation: only the newest result is published.
class DownloadedInstallers : public QObject
{
    Q_OBJECT

public:
    DownloadedInstallers(std::function<QList<InstallerItem>()> findInstallers, QObject *parent = nullptr);
    // How the removal moves, deletes and shreds (the engine's defaults when unset).
    void setActors(const RemovalService::Actors &actors) { m_actors = actors; }

    const QList<InstallerItem> &items() const { return m_installers; }
    // The listed installers among `ids` (written without braces), in list order.
    QList<InstallerItem> withIDs(const QStringList &ids) const;

    // A new scan; the newest one's result replaces the list.
    void scan();
    // Moves the items to the Trash or shreds them; the list loses those that left the disk.
    void remove(const QList<InstallerItem> &items, bool shred);
    // Moves one installer to the Trash; its row goes only when it moved.
    void trash(const QString &id);

Q_SIGNALS:
    void itemsChanged();
    // A removal finished (after its statistics were recorded): what it did, as
    // RemovalService::forView says.
    void removalFinished(const QVariantMap &result);
    // A removal of remove() finished (after its statistics were recorded).
    void deleted();

private:
    void run(const QList<InstallerItem> &items, bool shred, bool fromRow);

    RemovalService::Actors m_actors;
    std::function<QList<InstallerItem>()> m_findInstallers;
    QList<InstallerItem> m_installers;
    quint64 m_installersGeneration = 0;
};
