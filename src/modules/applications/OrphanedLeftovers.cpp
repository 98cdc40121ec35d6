#include "modules/applications/OrphanedLeftovers.h"

#include "engine/ProgressTracker.h"
#include "modules/applications/ItemRemoval.h"
#include "modules/applications/QueuedResult.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

using ItemRemoval::RemovalOutcome;
using ItemRemoval::RemovalTarget;
using ItemRemoval::removeOnWorker;
using QueuedResult::whenDone;

OrphanedLeftovers::OrphanedLeftovers(std::function<QList<LeftoverItem>()> findOrphans, QObject *parent)
    : QObject(parent)
    , m_findOrphans(std::move(findOrphans))
{
}

QList<LeftoverItem> OrphanedLeftovers::withIDs(const QStringList &ids) const
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<LeftoverItem> items;
    for (const LeftoverItem &item : std::as_const(m_orphans)) {
        if (wanted.contains(item.id))
            items.append(item);
    }
    return items;
}

void OrphanedLeftovers::setOrphans(QList<LeftoverItem> items)
{
    m_orphans = std::move(items);
    Q_EMIT itemsChanged();
}

void OrphanedLeftovers::setScanning(bool scanning)
{
    if (m_isScanningLeftovers == scanning)
        return;
    m_isScanningLeftovers = scanning;
    Q_EMIT scanChanged();
}

void OrphanedLeftovers::markScanned()
{
    m_hasScannedLeftovers = true;
    Q_EMIT scanChanged();
}

void OrphanedLeftovers::scan()
{
    const quint64 generation = ++m_orphansGeneration;
    const auto find = m_findOrphans;
    whenDone(this, QtConcurrent::run([find] { return find(); }), [this, generation](QList<LeftoverItem> items) {
        if (generation != m_orphansGeneration)
            return;
        setOrphans(std::move(items));
        m_isScanningLeftovers = false;
        m_hasScannedLeftovers = true;
        Q_EMIT scanChanged();
    });
}

void OrphanedLeftovers::remove(const QList<LeftoverItem> &items, bool shred)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    QList<RemovalTarget> targets;
    for (const LeftoverItem &item : items)
        targets.append({item.id, item.path, item.sizeBytes});
    const QString label = localized(QStringLiteral("module.Applications"));
    whenDone(this, QtConcurrent::run([targets, shred, label] { return removeOnWorker(targets, shred, label); }), [this, shred, label](const RemovalOutcome &outcome) {
            if (!outcome.removedIDs.isEmpty()) {
                QList<LeftoverItem> left;
                for (const LeftoverItem &item : std::as_const(m_orphans)) {
                    if (!outcome.removedIDs.contains(item.id))
                        left.append(item);
                }
                setOrphans(std::move(left));
            }
            if (shred)
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size());
            else
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size(), label);
            Q_EMIT deleted();
        });
}
