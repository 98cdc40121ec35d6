/*
 * Holds the orphaned leftovers and the two scan flags shown with them. Workers get copies of what
 * they need; the list and the flags change in setters and in callbacks queued to this object's
 * thread, and each change is signalled. A scan result replaces the whole list, while a removal
 * takes single entries out by path.
 */
#include "modules/applications/OrphanedLeftovers.h"

#include "modules/applications/ItemRemoval.h"
#include "modules/applications/QueuedResult.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"

#include <QDir>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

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
    // Setting the same value again gives no signal.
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
    // Copied so that the worker touches no member: this object may be gone before the search ends.
    const auto find = m_findOrphans;
    whenDone(this, QtConcurrent::run([find] { return find(); }), [this, generation](QList<LeftoverItem> items) {
        // An outdated result also leaves the flags alone, so a raised scanning flag stays up until
        // the newest scan reports.
        if (generation != m_orphansGeneration)
            return;
        setOrphans(std::move(items));
        // Set directly rather than through setScanning() and markScanned(), so scanChanged() comes
        // once, with both flags and the list already in place.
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
    QList<RemovalPlan::Item> chosen;
    for (const LeftoverItem &item : items)
        chosen.append({item.path, item.name});
    const QString label = QStringLiteral("module.Applications");
    const RemovalService::Actors actors = m_actors;
    whenDone(this, QtConcurrent::run([chosen, shred, label, actors] { return removeOnWorker(chosen, shred, label, actors); }),
             [this](const RemovalService::Result &result) {
                 RemovalService::record(result);
                 // The list shows what is still there: what went, or was gone already, leaves it.
                 const QStringList leftList = result.leftPaths();
                 const QSet<QString> left(leftList.cbegin(), leftList.cend());
                 if (!left.isEmpty()) {
                     QList<LeftoverItem> kept;
                     // Filtered from the list as it is now, which a scan may have replaced since
                     // the removal began.
                     for (const LeftoverItem &item : std::as_const(m_orphans)) {
                         if (!left.contains(QDir::cleanPath(item.path)))
                             kept.append(item);
                     }
                     setOrphans(std::move(kept));
                 }
                 if (!result.outcomes.isEmpty())
                     Q_EMIT removalFinished(RemovalService::forView(result));
                 // Comes last and also when nothing left the disk, after the list and the result
                 // were published.
                 Q_EMIT deleted();
             });
}
