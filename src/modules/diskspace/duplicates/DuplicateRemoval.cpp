#include "modules/diskspace/duplicates/DuplicateRemoval.h"

#include "modules/diskspace/duplicates/DuplicateKeeper.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

using DuplicateKeeper::keeperIndex;

namespace {

// Whether the file at `path` (its bytes) is still the regular file the scan saw: the
// same file when the scan knew which, the same size and, when the scan read one, the
// same modification time. A link is not followed.
bool unchangedSinceScan(const QByteArray &path, qint64 size, const std::optional<QDateTime> &modified,
                        quint64 device, quint64 inode)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((device != 0 || inode != 0) && (quint64(st.st_dev) != device || quint64(st.st_ino) != inode))
        return false;
    if (qint64(st.st_size) != size)
        return false;
    if (modified) {
        const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        if (ms != modified->toMSecsSinceEpoch())
            return false;
    }
    return true;
}

// Whether two paths (their bytes) name one file right now: the same device and inode.
bool sameFileNow(const QByteArray &a, const QByteArray &b)
{
    struct stat sa;
    struct stat sb;
    if (::lstat(a.constData(), &sa) != 0 || ::lstat(b.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

namespace DuplicateRemoval {

Target::Target(const DuplicateFile &f, bool isSimilar)
    : id(f.id)
    , path(f.path)
    , native(f.hasTextPath() ? QFile::encodeName(f.path) : f.rawPath)
    , size(f.sizeBytes)
    , modified(f.modified)
    , device(f.device)
    , inode(f.inode)
    , similar(isSimilar)
{
}

bool Target::unchanged() const
{
    return unchangedSinceScan(native, size, modified, device, inode);
}

Plan planForOne(const DuplicateFile &file, bool similar, const QList<DuplicateGroup> &exactGroups,
                const QList<SimilarFileFinder::Group> &similarGroups, bool shred, const QString &label)
{
    Plan plan;
    plan.shred = shred;
    plan.label = label;
    Group group;
    group.targets.append(Target(file, similar));
    auto others = [&](const auto &groups) {
        for (const auto &g : groups) {
            if (std::none_of(g.files.cbegin(), g.files.cend(), [&](const DuplicateFile &f) { return f.id == file.id; }))
                continue;
            for (const DuplicateFile &f : g.files)
                if (f.id != file.id)
                    group.others.append(Target(f, false).native);
        }
    };
    if (similar)
        others(similarGroups);
    else
        others(exactGroups);
    plan.groups.append(group);
    return plan;
}

Plan planForAll(const QList<DuplicateGroup> &exactGroups, const QList<SimilarFileFinder::Group> &similarGroups,
                const QString &label)
{
    Plan plan;
    plan.label = label;
    auto add = [&plan](const auto &groups, bool similar) {
        for (const auto &g : groups) {
            const qsizetype keeper = keeperIndex(g.files, g.keeperID, similar);
            if (keeper < 0)
                continue;
            Group group;
            const DuplicateFile &k = g.files[keeper];
            group.keeper = Target(k, similar);
            for (qsizetype i = 0; i < g.files.size(); ++i) {
                const DuplicateFile &f = g.files[i];
                // The kept file under another name is no copy of it; a path whose text
                // does not name the file cannot be handed on.
                if (i == keeper || f.sameFileAs(k) || !f.hasTextPath())
                    continue;
                group.targets.append(Target(f, similar));
            }
            if (!group.targets.isEmpty())
                plan.groups.append(group);
        }
    };
    add(exactGroups, false);
    add(similarGroups, true);
    return plan;
}

RemovalPlan removalPlan(const Plan &plan, const QList<Target> &targets)
{
    QList<RemovalPlan::Item> items;
    items.reserve(targets.size());
    for (const Target &t : targets)
        items.append({t.path, {}});
    RemovalPlan::Options options;
    options.mode = plan.shred ? RemovalPlan::Mode::shred : RemovalPlan::Mode::trash;
    return RemovalPlan::make(items, options);
}

RemovalPlan removalPlan(const Plan &plan)
{
    QList<Target> targets;
    for (const Group &group : plan.groups)
        targets.append(group.targets);
    return removalPlan(plan, targets);
}

Outcome run(const DuplicateFinderViewModel::Services &services, const Plan &plan)
{
    // First the copies that may still go, each checked as it lies now; then the removal
    // road with them: the plan counts what the disk gets back (two names of one file once).
    QList<Target> eligible;
    for (const auto &group : plan.groups) {
        // The copy that stays must still be the file the scan saw, or the group is
        // left alone: removing the others could leave no copy at all.
        if (group.keeper && !group.keeper->unchanged())
            continue;
        for (const auto &target : group.targets) {
            // The removals take text: it must name exactly this file.
            if (QFile::encodeName(target.path) != target.native)
                continue;
            // A copy changed since the scan is no longer a copy.
            if (group.keeper && !target.unchanged())
                continue;
            // Nor is the kept file itself, seen under another name or through another
            // mount, whatever the scan knew.
            if (group.keeper && sameFileNow(target.native, group.keeper->native))
                continue;
            if (std::any_of(group.others.cbegin(), group.others.cend(),
                            [&](const QByteArray &other) { return sameFileNow(target.native, other); }))
                continue;
            eligible.append(target);
        }
    }
    RemovalService::Actors actors;
    actors.moveToTrash = [&services](const QString &path, const QString &label) {
        return services.moveToTrash && services.moveToTrash(path, label);
    };
    actors.shred = [&services](const QString &path) {
        if (services.shred && services.shred(path))
            return LocalizedText();
        return RemovalService::failureReason(path);
    };
    Outcome outcome;
    outcome.result = RemovalService::carryOut(removalPlan(plan, eligible), plan.label, actors);
    const QStringList removed = outcome.result.removedPaths();
    const QSet<QString> gone(removed.cbegin(), removed.cend());
    for (const Target &t : std::as_const(eligible))
        if (gone.contains(QDir::cleanPath(t.path)))
            outcome.removed.append(t);
    outcome.allocated = outcome.result.freedBytes();
    if (!plan.shred)
        outcome.trashLabel = plan.label;
    return outcome;
}

} // namespace DuplicateRemoval
