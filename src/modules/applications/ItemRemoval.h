#pragma once

#include <QList>
#include <QSet>
#include <QString>

// The removal of listed items (orphaned leftovers, installers) to the Trash or by
// shredding, on a worker thread.
namespace ItemRemoval {

struct RemovalOutcome
{
    QSet<QString> removedIDs;
    qint64 freed = 0;
};

struct RemovalTarget
{
    QString id;
    QString path;
    qint64 size = 0;
};

// Moves each item to the Trash under `label`, or shreds it. Worker threads only.
RemovalOutcome removeOnWorker(const QList<RemovalTarget> &targets, bool shred, const QString &label);

} // namespace ItemRemoval
