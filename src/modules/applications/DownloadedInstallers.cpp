/*
 * Holds the found installers and takes removed ones off the list. Scans and removals start in
 * QtConcurrent and come back through whenDone, so m_installers is replaced in callbacks on this
 * object's thread and not by the workers. remove() and trash() both end in run(), where fromRow
 * tells them apart. After a removal the list is trimmed by path, without a new scan.
 */
#include "modules/applications/DownloadedInstallers.h"

#include "modules/applications/ItemRemoval.h"
#include "modules/applications/QueuedResult.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"

#include <QDir>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

using ItemRemoval::removeOnWorker;
using QueuedResult::whenDone;

DownloadedInstallers::DownloadedInstallers(std::function<QList<InstallerItem>()> findInstallers, QObject *parent)
    : QObject(parent)
    , m_findInstallers(std::move(findInstallers))
{
}

QList<InstallerItem> DownloadedInstallers::withIDs(const QStringList &ids) const
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<InstallerItem> items;
    for (const InstallerItem &item : std::as_const(m_installers)) {
        if (wanted.contains(item.id.toString(QUuid::WithoutBraces)))
            items.append(item);
    }
    return items;
}

void DownloadedInstallers::scan()
{
    // With scans 1 and 2 in flight the counter stands at 2, so the result of 1 is dropped
    // whichever arrives first.
    const quint64 generation = ++m_installersGeneration;
    const auto find = m_findInstallers;
    whenDone(this, QtConcurrent::run([find] { return find(); }), [this, generation](QList<InstallerItem> items) {
        if (generation != m_installersGeneration)
            return;
        m_installers = std::move(items);
        Q_EMIT itemsChanged();
    });
}

void DownloadedInstallers::remove(const QList<InstallerItem> &items, bool shred) { run(items, shred, false); }

void DownloadedInstallers::trash(const QString &id)
{
    // An id that is no longer listed gives an empty list, and run() then returns without a signal.
    QList<InstallerItem> items;
    for (const InstallerItem &item : std::as_const(m_installers)) {
        if (item.id.toString(QUuid::WithoutBraces) == id)
            items.append(item);
    }
    run(items, false, true);
}

void DownloadedInstallers::run(const QList<InstallerItem> &items, bool shred, bool fromRow)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn() || (fromRow && items.isEmpty()))
        return;
    QList<RemovalPlan::Item> chosen;
    for (const InstallerItem &item : items)
        chosen.append({item.path, item.name});
    const QString label = QStringLiteral("module.Applications");
    const RemovalService::Actors actors = m_actors;
    whenDone(this, QtConcurrent::run([chosen, shred, label, actors] { return removeOnWorker(chosen, shred, label, actors); }),
             [this, fromRow](const RemovalService::Result &result) {
                 RemovalService::record(result);
                 // The list shows what is still there: what went, or was gone already, leaves it.
                 const QStringList leftList = result.leftPaths();
                 const QSet<QString> left(leftList.cbegin(), leftList.cend());
                 if (!left.isEmpty()) {
                     QList<InstallerItem> kept;
                     // The list may have been replaced by a scan while the worker ran, so it is
                     // read afresh and matched by path: ids change with each scan.
                     for (const InstallerItem &item : std::as_const(m_installers)) {
                         if (!left.contains(QDir::cleanPath(item.path)))
                             kept.append(item);
                     }
                     m_installers = std::move(kept);
                     Q_EMIT itemsChanged();
                 }
                 // A removal from remove() with no outcomes still ends in deleted(); one from a
                 // row reports only through itemsChanged() and removalFinished().
                 if (!result.outcomes.isEmpty())
                     Q_EMIT removalFinished(RemovalService::forView(result));
                 if (!fromRow)
                     Q_EMIT deleted();
             });
}
