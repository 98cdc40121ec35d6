/*
 * Plans, confirms and carries out the removal of listed applications, and matches dropped files to
 * listed rows. plan() turns the chosen ids into text keys and arguments for the confirmation,
 * while leftoversOnWorker() and leftoverRows() gather and present what may go along with them.
 * uninstallOnWorker() then takes the confirmed kinds and the ticked leftovers back as arguments,
 * since nothing is remembered here between calls. It works in two passes, own files first and
 * leftovers second, because only after the first pass is it known which applications stayed.
 * droppedPrograms() filters dropped URLs by file name and rowsForDrop() turns the result into row
 * ids.
 */
#include "modules/applications/AppUninstall.h"

#include "engine/FileRemoval.h"
#include "engine/RemovalQuestion.h"
#include "modules/applications/AppInventory.h"
#include "modules/applications/DesktopEntries.h"
#include "platform/Folders.h"
#include "settings/Localization.h"

#include <QDir>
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
    // lstat looks at the link itself, so a link whose target is gone still counts as present. A
    // failing call, for whatever reason, reads as nothing there.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Two records stand for the same application: same identifier, or both without one and
// with the same name. Their leftovers are the same files.
bool sameApplication(const InstalledApp &a, const InstalledApp &b)
{
    // Two empty identifiers do not match each other. A record with an identifier does not match
    // one without, even when their names are equal.
    if (a.bundleID && b.bundleID)
        return !a.bundleID->isEmpty() && *a.bundleID == *b.bundleID;
    return !a.bundleID && !b.bundleID && a.name == b.name;
}

} // namespace

// ---- The confirmation's plan ------------------------------------------------------------

QVariantMap plan(const QList<InstalledApp> &apps, const QStringList &ids,
                 const std::function<Removal(const InstalledApp &)> &removalOf)
{
    // As a set, repeated ids count once, and the resulting order follows `apps`, not `ids`.
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    struct Group
    {
        int count = 0;
        qint64 bytes = 0;
    };
    // One running total for each kind of removal, keyed by the enum's number.
    QHash<int, Group> groups;
    QStringList removable;
    for (const InstalledApp &app : apps) {
        if (!wanted.contains(app.id))
            continue;
        const Removal removal = removalOf(app);
        // What cannot be uninstalled drops out here, so the returned ids and count can be smaller
        // than the selection. Callers should go on with the returned ids.
        if (!UninstallerViewModel::canUninstall(removal))
            continue;
        removable.append(app.id);
        Group &g = groups[int(removal)];
        ++g.count;
        // A negative size counts as 0 so that it cannot lower the sum: 300 and -1 give 300.
        g.bytes += std::max<qint64>(0, app.sizeBytes);
    }
    QVariantList lines;
    // Adds one line for a kind, or none when no chosen application is of that kind: value() then
    // returns a Group with count 0.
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
    // Bundles and Flatpak applications are the kinds deleted for good. Their number decides the
    // wording of the title and the button below.
    const int permanent = groups.value(int(Removal::bundle)).count + groups.value(int(Removal::flatpak)).count;
    if (permanent + groups.value(int(Removal::program)).count > 0)
        lines.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("apps.plan.leftovers")}, {QStringLiteral("args"), QVariantList{}}});
    line(Removal::launcher, QStringLiteral("apps.plan.launcher"));
    line(Removal::ownCopy, QStringLiteral("apps.plan.ownCopy"));
    const int count = int(removable.size());
    // Two bundles alone give permanent 2 and count 2, the delete button. With a launcher added,
    // count is 3 and the uninstall button is used. Launchers or programs alone keep the Trash
    // wording, and so does an empty selection, which is why count > 0 is tested: 0 == 0 would
    // otherwise pick the delete button.
    QString buttonKey = QStringLiteral("action.moveToTrash");
    if (permanent == count && count > 0)
        buttonKey = QStringLiteral("apps.confirm.deleteAppsButton");
    else if (permanent > 0)
        buttonKey = QStringLiteral("apps.confirm.uninstallButton");
    // The title speaks of deleting as soon as one application goes for good, whereas the button
    // also tells a mixed selection apart.
    return {
        {QStringLiteral("ids"), removable},
        {QStringLiteral("count"), count},
        {QStringLiteral("titleKey"), permanent > 0 ? QStringLiteral("apps.confirm.deleteAppsTitle") : QStringLiteral("apps.confirm.trashAppsTitle")},
        {QStringLiteral("buttonKey"), buttonKey},
        {QStringLiteral("buttonArgs"), QVariantList{count}},
        {QStringLiteral("lines"), lines},
    };
}

// ---- The question's leftovers -----------------------------------------------------------

namespace {

// Whether uninstalling an application of this kind takes its own files, and so may take
// its leftovers after them.
bool takesLeftovers(Removal removal)
{
    // Keep these kinds in step with the condition for the "apps.plan.leftovers" line in plan(), or
    // the confirmation and the question would disagree.
    return removal == Removal::bundle || removal == Removal::flatpak || removal == Removal::program;
}

} // namespace

QList<LeftoverItem> leftoversOnWorker(const QList<InstalledApp> &targets,
                                      const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                      const QHash<QString, Removal> &confirmed)
{
    QList<LeftoverItem> out;
    QSet<QString> seen;
    for (const InstalledApp &app : targets) {
        // An id missing from `confirmed` is read as packaged, a kind that takes no leftovers, so
        // nothing is offered for an application that was not confirmed.
        if (isSystemApp(app) || !takesLeftovers(confirmed.value(app.id, Removal::packaged)))
            continue;
        for (LeftoverItem item : findLeftovers(app)) {
            // A path found for two targets is listed once, under the name of the target that comes
            // first.
            if (seen.contains(item.path))
                continue;
            seen.insert(item.path);
            item.parentName = app.name;
            out.append(item);
        }
    }
    return out;
}

// Builds a removal plan only to learn what it would do with each leftover, and carries nothing
// out.
QVariantList leftoverRows(const QList<LeftoverItem> &leftovers)
{
    QList<RemovalPlan::Item> items;
    QHash<QString, LeftoverItem> byPath;
    for (const LeftoverItem &item : leftovers) {
        items.append({item.path, item.name});
        // Keyed by the cleaned path because the plan's steps are looked up by their own path
        // below. The row still hands out the leftover's path as it was found, which is what
        // uninstallOnWorker() later compares with the chosen ones.
        byPath.insert(QDir::cleanPath(item.path), item);
    }
    // Uses the same default options as the plan uninstallOnWorker() makes for the leftovers, so
    // that the question shows what the removal will be asked to do.
    const RemovalPlan plan = RemovalPlan::make(items, {});
    QVariantList rows;
    for (const RemovalPlan::Step &step : plan.steps()) {
        const LeftoverItem item = byPath.value(step.path);
        // A refused step keeps its row, unticked and with the reason, so the user can see what
        // stays and why.
        const bool refused = step.action == RemovalPlan::Action::refused;
        rows.append(QVariantMap{
            {QStringLiteral("path"), item.path},
            {QStringLiteral("shownPath"), Folders::homeRelative(item.path)},
            {QStringLiteral("name"), step.name},
            {QStringLiteral("owner"), item.parentName.value_or(QString())},
            {QStringLiteral("bytes"), step.bytes},
            {QStringLiteral("sizeText"), UninstallerViewModel::sizeText(step.bytes)},
            {QStringLiteral("ticked"), !refused},
            {QStringLiteral("reason"), refused ? RemovalQuestion::reason(step) : QString()},
        });
    }
    return rows;
}

// ---- The removal ------------------------------------------------------------------------

namespace {

using State = RemovalService::State;

// Deletes a bundle for good. A bundle directly in an inventory root may go although
// its root is protected (the system's application folder): the plan refuses it as a
// protected location, and the bundle deletion, which allows exactly that exception and
// nothing else, decides.
QList<RemovalService::Outcome> deleteBundle(const InstalledApp &app, const QStringList &roots, const QString &label,
                                            RemovalService::Actors actors)
{
    RemovalPlan::Options options;
    options.mode = RemovalPlan::Mode::deleteForGood;
    const RemovalPlan plan = RemovalPlan::make(QList<RemovalPlan::Item>{{app.path, app.name}}, options);
    // Only a plan of exactly one step, refused for this one reason, takes the exception. With
    // another refusal reason the plan goes to carryOut() below as it is.
    if (plan.steps().size() == 1 && plan.steps().first().reason == RemovalPlan::Reason::protectedLocation) {
        // Starts out as the refusal and is rewritten only after the deletion succeeded. If it does
        // not succeed, the plan's own reason is reported.
        RemovalService::Outcome outcome{plan.steps().first(), State::refused, RemovalQuestion::reasonText(plan.steps().first())};
        if (FileRemoval::deleteBundleWithoutFollowing(app.path, roots)) {
            outcome.step.action = RemovalPlan::Action::deleteForGood;
            outcome.step.reason = RemovalPlan::Reason::none;
            // The freed bytes are taken from the listed size here, with a negative one counted as
            // 0.
            outcome.step.bytes = std::max<qint64>(0, app.sizeBytes);
            outcome.state = State::removed;
            outcome.reason = {};
        }
        return {outcome};
    }
    // A deletion supplied by the caller has priority. `actors` is a copy, so the default filled in
    // here, which needs this call's roots, does not reach the caller's object.
    if (!actors.deleteForGood)
        actors.deleteForGood = [roots](const QString &path) { return FileRemoval::deleteBundleWithoutFollowing(path, roots); };
    return RemovalService::carryOut(plan, label, actors).outcomes;
}

// What Flatpak did, as one item deleted for good: Flatpak's removal cannot be undone.
RemovalService::Outcome flatpakOutcome(const InstalledApp &app, const DesktopEntries::Uninstalled &done)
{
    RemovalPlan::Step step;
    step.path = app.path;
    step.name = app.name;
    step.action = RemovalPlan::Action::deleteForGood;
    // What Flatpak freed is recorded in both cases, also when the application is still there and
    // the outcome is a failure.
    step.bytes = done.freed;
    if (done.gone)
        return {step, State::removed, {}};
    return {step, State::failed, LocalizedText(QStringLiteral("apps.result.flatpakFailed"))};
}

// Whether the outcomes say that this very path was removed. The path is cleaned first, so
// "/opt/x/" finds the step "/opt/x". An empty list gives false.
bool removedAt(const QList<RemovalService::Outcome> &outcomes, const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    return std::any_of(outcomes.cbegin(), outcomes.cend(),
                       [&](const RemovalService::Outcome &o) { return o.step.path == clean && o.state == State::removed; });
}

} // namespace

// Removes the targets one after the other and collects the outcomes in a single result. A failure
// affects only its own application, which lands in notRemoved while the loop goes on.
UninstallOutcome uninstallOnWorker(const QList<InstalledApp> &targets, const QList<InstalledApp> &listed,
                                   const QStringList &roots,
                                   const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                   const QString &label, const QHash<QString, Removal> &confirmed,
                                   const std::optional<QSet<QString>> &chosenLeftovers,
                                   const RemovalService::Actors &actors)
{
    // The listed applications plus the targets missing from that list, so that both sharing checks
    // below also see a target that is no longer listed.
    QList<InstalledApp> everyone = listed;
    for (const InstalledApp &app : targets) {
        if (std::none_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &a) { return a.id == app.id; }))
            everyone.append(app);
    }
    UninstallOutcome outcome;
    outcome.result.label = label;
    QList<RemovalService::Outcome> &done = outcome.result.outcomes;
    // Ids of the applications already gone. A target given twice is skipped through it, and both
    // sharing checks leave these applications out.
    QSet<QString> removed;
    // The leftovers of each application whose own files went, as the finder reported
    // them before anything was removed: once the entry is gone, nothing tells any more
    // what kind of launcher it was.
    QHash<QString, QList<LeftoverItem>> withLeftovers;
    for (const InstalledApp &app : targets) {
        // A system application is passed over without a trace: it is neither counted as removed
        // nor named in notRemoved.
        if (isSystemApp(app) || removed.contains(app.id))
            continue;
        const QList<LeftoverItem> found = findLeftovers(app);
        // `gone` means that the application itself went, `ownFilesGone` that its program went too,
        // which is what leftovers depend on. Both stay false when an entry has no files to remove,
        // and the application is then reported as not removed.
        bool gone = false;
        bool ownFilesGone = false;
        if (DesktopEntries::isDesktopApplication(app.path)) {
            // The entry is read again now, as it may have changed since the confirmation. The line
            // after it can only narrow the removal to the launcher, never widen it to the program.
            DesktopEntries::RemovalPlan plan = DesktopEntries::removalPlan(app.path);
            if (plan.removal == DesktopEntries::Removal::program && confirmed.value(app.id) != Removal::program)
                plan = {DesktopEntries::Removal::launcher, QString()};
            if (plan.removal == DesktopEntries::Removal::program) {
                // Launchers removed earlier in this loop no longer count as users of the program.
                // With two launchers of one program both chosen, the first goes alone because the
                // second still needs the program, and the second then takes the program along.
                const bool shared = std::any_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &other) {
                    return other.id != app.id && !removed.contains(other.id) && other.path.endsWith(QLatin1String(".desktop"))
                           && DesktopEntries::programPath(other.path) == plan.program;
                });
                if (shared)
                    plan = {DesktopEntries::Removal::launcher, QString()};
            }
            if (plan.removal == DesktopEntries::Removal::flatpak) {
                // The package manager's removal stays what it is; only its leftovers take the road.
                const DesktopEntries::Uninstalled flatpak = DesktopEntries::uninstall(app, plan);
                done.append(flatpakOutcome(app, flatpak));
                gone = flatpak.gone;
                ownFilesGone = flatpak.programRemoved;
            } else if (const QStringList files = DesktopEntries::ownFiles(app, plan); !files.isEmpty()) {
                // The entry under the application's name, then the program it runs.
                QList<RemovalPlan::Item> items{{files.first(), app.name}};
                // The first file is the entry and carries the application's name, so the loop
                // starts at 1. The further files get an empty name.
                for (qsizetype i = 1; i < files.size(); ++i)
                    items.append({files.at(i), QString()});
                const RemovalService::Result own = RemovalService::carryOut(RemovalPlan::make(items, {}), label, actors);
                done += own.outcomes;
                // The application counts as removed once its entry is gone, even if its program
                // could not be removed. Leftovers need both, and a launcher that went alone has no
                // second file and so takes none.
                gone = removedAt(own.outcomes, files.first());
                ownFilesGone = gone && files.size() > 1 && removedAt(own.outcomes, files.at(1));
            }
        } else {
            const QList<RemovalService::Outcome> bundle = deleteBundle(app, roots, label, actors);
            done += bundle;
            gone = removedAt(bundle, app.path);
            ownFilesGone = gone;
        }
        if (!gone) {
            outcome.notRemoved.append(app.name);
            continue;
        }
        // Has to be recorded before the next target is looked at, because the check for a shared
        // program reads it.
        removed.insert(app.id);
        ++outcome.removed;
        if (ownFilesGone)
            withLeftovers.insert(app.id, found);
    }
    // Second pass, when `removed` is complete. Two copies of one application that were both
    // uninstalled do not hold back each other's leftovers, while a copy that stayed does.
    QList<RemovalPlan::Item> leftovers;
    for (const InstalledApp &app : targets) {
        if (!withLeftovers.contains(app.id))
            continue;
        // The list may be older than the disk, so another copy counts only if something is still
        // at its path.
        const bool sharedWithAnother = std::any_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &other) {
            return other.id != app.id && !removed.contains(other.id) && sameApplication(app, other)
                   && somethingAt(other.path);
        });
        if (sharedWithAnother)
            continue;
        // Without a chosen set each leftover found goes, whereas an empty set keeps them all.
        for (const LeftoverItem &leftover : withLeftovers.value(app.id)) {
            // What the question showed unticked stays, and nothing it did not show goes.
            if (chosenLeftovers && !chosenLeftovers->contains(leftover.path))
                continue;
            leftovers.append({leftover.path, leftover.name});
        }
    }
    // Matched by name: to the Trash with undo, never deleted for good.
    if (!leftovers.isEmpty())
        done += RemovalService::carryOut(RemovalPlan::make(leftovers, {}), label, actors).outcomes;
    return outcome;
}

// ---- Dropped programs -------------------------------------------------------------------

QList<QUrl> droppedPrograms(const QList<QUrl> &urls)
{
    QList<QUrl> programs;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        QString path = url.toLocalFile();
        // A folder's URL may end in slashes, which would leave the name below empty.
        // "/Apps/Foo.app/" becomes "/Apps/Foo.app", and the size test keeps "/" itself.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Only the exact extensions count (an AppImage's in any case).
        const bool bundle = name.size() > 4 && name.endsWith(QLatin1String(".app"));
        // Each size limit is the length of its extension, so something must stand before it:
        // ".desktop" has 8 characters and is refused, "a.desktop" is taken.
        const bool entry = name.size() > 8 && name.endsWith(QLatin1String(".desktop"));
        const bool appImage = name.size() > 9 && name.endsWith(QLatin1String(".AppImage"), Qt::CaseInsensitive);
        if (bundle || entry || appImage)
            programs.append(QUrl::fromLocalFile(path));
    }
    return programs;
}

// Tries the exact path first and falls back to a rule for the kind of file. The ids come in the
// order of the drop, and of several fitting rows the first in the list is taken.
QStringList rowsForDrop(const QList<QUrl> &programs, const QList<InstalledApp> &listed, QStringList *unmatched)
{
    QStringList ids;
    // Two dropped files that lead to the same row, such as an entry and its copy, give its id
    // once.
    const auto add = [&ids](const QString &id) {
        if (!ids.contains(id))
            ids.append(id);
    };
    for (const QUrl &url : programs) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // The exact path goes first, so a listed file stands for its own row even when another row
        // would fit by name.
        const auto row = std::find_if(listed.cbegin(), listed.cend(),
                                      [&](const InstalledApp &app) { return QDir::cleanPath(app.path) == path; });
        if (row != listed.cend()) {
            add(row->id);
            continue;
        }
        std::optional<QString> match;
        if (name.endsWith(QLatin1String(".desktop"))) {
            // A copy of a launcher (on the desktop, say) stands for the listed entry of its ID.
            const QString desktopID = name.chopped(8);
            // With its last 8 characters cut, "org.example.App.desktop" gives the ID
            // "org.example.App". Rows that are entries are compared by file name, rows of another
            // kind by their bundleID.
            for (const InstalledApp &app : listed) {
                const QString listedName = app.path.mid(app.path.lastIndexOf(QLatin1Char('/')) + 1);
                if ((app.path.endsWith(QLatin1String(".desktop")) && listedName.chopped(8) == desktopID)
                    || (DesktopEntries::kindOf(app.path) != DesktopEntries::Kind::desktopFile && app.bundleID == desktopID)) {
                    match = app.id;
                    break;
                }
            }
        } else if (name.endsWith(QLatin1String(".AppImage"), Qt::CaseInsensitive)) {
            // An AppImage is the row of the listed launcher that runs it.
            for (const InstalledApp &app : listed) {
                if (!app.path.endsWith(QLatin1String(".desktop")))
                    continue;
                // An entry that yields no program path is passed over. Each comparison may read an
                // entry, so the search stops at the first launcher that fits.
                if (const auto program = DesktopEntries::programPath(app.path); program && QDir::cleanPath(*program) == path) {
                    match = app.id;
                    break;
                }
            }
        }
        // A bundle that is not listed at its exact path ends here without a match, as no other
        // rule applies to it. With a null `unmatched` such files are passed over silently.
        if (match)
            add(*match);
        else if (unmatched)
            unmatched->append(name);
    }
    return ids;
}

} // namespace AppUninstall
