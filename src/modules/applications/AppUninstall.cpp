#include "modules/applications/AppUninstall.h"

#include "engine/FileRemoval.h"
#include "engine/TrashUndo.h"
#include "modules/applications/AppInventory.h"
#include "modules/applications/DesktopEntries.h"

#include <QFile>
#include <QSet>
#include <QVariantList>

#include <algorithm>

#include <sys/stat.h>

namespace AppUninstall {

namespace {

using AppInventory::isSystemApp;

// Something (a link included) is at the path.
bool somethingAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Two records stand for the same application: same identifier, or both without one and
// with the same name. Their leftovers are the same files.
bool sameApplication(const InstalledApp &a, const InstalledApp &b)
{
    if (a.bundleID && b.bundleID)
        return !a.bundleID->isEmpty() && *a.bundleID == *b.bundleID;
    return !a.bundleID && !b.bundleID && a.name == b.name;
}

} // namespace

// ---- The confirmation's plan ------------------------------------------------------------

QVariantMap plan(const QList<InstalledApp> &apps, const QStringList &ids,
                 const std::function<Removal(const InstalledApp &)> &removalOf)
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    struct Group
    {
        int count = 0;
        qint64 bytes = 0;
    };
    QHash<int, Group> groups;
    QStringList removable;
    for (const InstalledApp &app : apps) {
        if (!wanted.contains(app.id))
            continue;
        const Removal removal = removalOf(app);
        if (!UninstallerViewModel::canUninstall(removal))
            continue;
        removable.append(app.id);
        Group &g = groups[int(removal)];
        ++g.count;
        g.bytes += std::max<qint64>(0, app.sizeBytes);
    }
    QVariantList lines;
    auto line = [&](Removal removal, const QString &key) {
        const Group g = groups.value(int(removal));
        if (g.count > 0)
            lines.append(QVariantMap{{QStringLiteral("key"), key},
                                     {QStringLiteral("args"), QVariantList{g.count, UninstallerViewModel::sizeText(g.bytes)}}});
    };
    // The kinds whose own files go come first, followed by what happens to their
    // leftovers; the launchers that go alone, keeping their program's files, come last.
    line(Removal::bundle, QStringLiteral("apps.plan.delete"));
    line(Removal::flatpak, QStringLiteral("apps.plan.flatpak"));
    line(Removal::program, QStringLiteral("apps.plan.program"));
    const int permanent = groups.value(int(Removal::bundle)).count + groups.value(int(Removal::flatpak)).count;
    if (permanent + groups.value(int(Removal::program)).count > 0)
        lines.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("apps.plan.leftovers")}, {QStringLiteral("args"), QVariantList{}}});
    line(Removal::launcher, QStringLiteral("apps.plan.launcher"));
    line(Removal::ownCopy, QStringLiteral("apps.plan.ownCopy"));
    const int count = int(removable.size());
    QString buttonKey = QStringLiteral("action.moveToTrash");
    if (permanent == count && count > 0)
        buttonKey = QStringLiteral("apps.confirm.deleteAppsButton");
    else if (permanent > 0)
        buttonKey = QStringLiteral("apps.confirm.uninstallButton");
    return {
        {QStringLiteral("ids"), removable},
        {QStringLiteral("count"), count},
        {QStringLiteral("titleKey"), permanent > 0 ? QStringLiteral("apps.confirm.deleteAppsTitle") : QStringLiteral("apps.confirm.trashAppsTitle")},
        {QStringLiteral("buttonKey"), buttonKey},
        {QStringLiteral("buttonArgs"), QVariantList{count}},
        {QStringLiteral("lines"), lines},
    };
}

// ---- The removal ------------------------------------------------------------------------

UninstallOutcome uninstallOnWorker(const QList<InstalledApp> &targets, const QList<InstalledApp> &listed,
                                   const QStringList &roots,
                                   const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                   const QString &label, const QHash<QString, Removal> &confirmed)
{
    QList<InstalledApp> everyone = listed;
    for (const InstalledApp &app : targets) {
        if (std::none_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &a) { return a.id == app.id; }))
            everyone.append(app);
    }
    UninstallOutcome outcome;
    QSet<QString> removed;
    // The leftovers of each application whose own files went, as the finder reported
    // them before anything was removed: once the entry is gone, nothing tells any more
    // what kind of launcher it was.
    QHash<QString, QList<LeftoverItem>> withLeftovers;
    for (const InstalledApp &app : targets) {
        if (isSystemApp(app) || removed.contains(app.id))
            continue;
        const QList<LeftoverItem> found = findLeftovers(app);
        bool gone = false;
        bool ownFilesGone = false;
        qint64 freed = 0;
        if (DesktopEntries::isDesktopApplication(app.path)) {
            DesktopEntries::RemovalPlan plan = DesktopEntries::removalPlan(app.path);
            if (plan.removal == DesktopEntries::Removal::program && confirmed.value(app.id) != Removal::program)
                plan = {DesktopEntries::Removal::launcher, QString()};
            if (plan.removal == DesktopEntries::Removal::program) {
                const bool shared = std::any_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &other) {
                    return other.id != app.id && !removed.contains(other.id) && other.path.endsWith(QLatin1String(".desktop"))
                           && DesktopEntries::programPath(other.path) == plan.program;
                });
                if (shared)
                    plan = {DesktopEntries::Removal::launcher, QString()};
            }
            const DesktopEntries::Uninstalled result = DesktopEntries::uninstall(app, plan, label);
            gone = result.gone;
            ownFilesGone = result.programRemoved;
            freed = result.freed;
        } else {
            gone = FileRemoval::deleteBundleWithoutFollowing(app.path, roots);
            ownFilesGone = gone;
            freed = gone ? std::max<qint64>(0, app.sizeBytes) : 0;
        }
        if (!gone) {
            outcome.notRemoved.append(app.name);
            continue;
        }
        removed.insert(app.id);
        outcome.freed += freed;
        ++outcome.removed;
        if (ownFilesGone)
            withLeftovers.insert(app.id, found);
    }
    for (const InstalledApp &app : targets) {
        if (!withLeftovers.contains(app.id))
            continue;
        const bool sharedWithAnother = std::any_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &other) {
            return other.id != app.id && !removed.contains(other.id) && sameApplication(app, other)
                   && somethingAt(other.path);
        });
        if (sharedWithAnother)
            continue;
        // Matched by name: recoverable from the Trash, never deleted for good.
        for (const LeftoverItem &leftover : withLeftovers.value(app.id))
            TrashUndo::moveToTrash(leftover.path, label);
    }
    return outcome;
}

// ---- Dropped bundles --------------------------------------------------------------------

QList<QUrl> droppedBundles(const QList<QUrl> &urls)
{
    QList<QUrl> bundles;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        QString path = url.toLocalFile();
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Only the exact extension counts.
        if (name.size() > 4 && name.endsWith(QLatin1String(".app")))
            bundles.append(QUrl::fromLocalFile(path));
    }
    return bundles;
}

UninstallOutcome uninstallDroppedOnWorker(const QList<QUrl> &bundles, const QList<InstalledApp> &listed,
                                          const QStringList &roots,
                                          const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                          const std::function<InstalledApp(const QUrl &)> &appInfo, const QString &label)
{
    QList<InstalledApp> targets;
    for (const QUrl &url : bundles) {
        const InstalledApp app = appInfo(url);
        if (!isSystemApp(app))
            targets.append(app);
    }
    // Only bundles are dropped: no launcher among them.
    return uninstallOnWorker(targets, listed, roots, findLeftovers, label, {});
}

} // namespace AppUninstall
