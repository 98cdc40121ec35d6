#pragma once

#include "modules/applications/InstallerFinder.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

// The installers in Downloads that the Applications screen lists, as the newest scan
// found them, and their removal: to the Trash or by shredding with statistics, or one at
// once to the Trash without. The view model owns it and passes its signals on as its
// own.
//
// Lives on the main thread; the scan and the removals run on worker threads and report
// back here. A scan carries a generation: only the newest result is published.
class DownloadedInstallers : public QObject
{
    Q_OBJECT

public:
    DownloadedInstallers(std::function<QList<InstallerItem>()> findInstallers, QObject *parent = nullptr);

    const QList<InstallerItem> &items() const { return m_installers; }
    // The listed installers among `ids` (written without braces), in list order.
    QList<InstallerItem> withIDs(const QStringList &ids) const;

    // A new scan; the newest one's result replaces the list.
    void scan();
    // Moves the items to the Trash or shreds them; the list loses those that went.
    void remove(const QList<InstallerItem> &items, bool shred);
    // Moves one installer to the Trash; its row goes only when it moved. Records no
    // statistics.
    void trash(const QString &id);

Q_SIGNALS:
    void itemsChanged();
    // A removal of remove() finished (after its statistics were recorded).
    void deleted();

private:
    std::function<QList<InstallerItem>()> m_findInstallers;
    QList<InstallerItem> m_installers;
    quint64 m_installersGeneration = 0;
};
