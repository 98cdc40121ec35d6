#include "modules/applications/DownloadedInstallers.h"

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
    const quint64 generation = ++m_installersGeneration;
    const auto find = m_findInstallers;
    whenDone(this, QtConcurrent::run([find] { return find(); }), [this, generation](QList<InstallerItem> items) {
        if (generation != m_installersGeneration)
            return;
        m_installers = std::move(items);
        Q_EMIT itemsChanged();
    });
}

void DownloadedInstallers::remove(const QList<InstallerItem> &items, bool shred)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    QList<RemovalTarget> targets;
    for (const InstallerItem &item : items)
        targets.append({item.id.toString(QUuid::WithoutBraces), item.path, item.sizeBytes});
    const QString label = localized(QStringLiteral("module.Applications"));
    whenDone(this, QtConcurrent::run([targets, shred, label] { return removeOnWorker(targets, shred, label); }), [this, shred, label](const RemovalOutcome &outcome) {
            if (!outcome.removedIDs.isEmpty()) {
                QList<InstallerItem> left;
                for (const InstallerItem &item : std::as_const(m_installers)) {
                    if (!outcome.removedIDs.contains(item.id.toString(QUuid::WithoutBraces)))
                        left.append(item);
                }
                m_installers = std::move(left);
                Q_EMIT itemsChanged();
            }
            if (shred)
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size());
            else
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size(), label);
            Q_EMIT deleted();
        });
}

void DownloadedInstallers::trash(const QString &id)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    QList<RemovalTarget> targets;
    for (const InstallerItem &item : std::as_const(m_installers)) {
        if (item.id.toString(QUuid::WithoutBraces) == id)
            targets.append({id, item.path, item.sizeBytes});
    }
    if (targets.isEmpty())
        return;
    const QString label = localized(QStringLiteral("module.Applications"));
    whenDone(this, QtConcurrent::run([targets, label] { return removeOnWorker(targets, false, label); }),
             [this](const RemovalOutcome &outcome) {
                 if (outcome.removedIDs.isEmpty())
                     return;
                 QList<InstallerItem> left;
                 for (const InstallerItem &item : std::as_const(m_installers)) {
                     if (!outcome.removedIDs.contains(item.id.toString(QUuid::WithoutBraces)))
                         left.append(item);
                 }
                 m_installers = std::move(left);
                 Q_EMIT itemsChanged();
             });
}
