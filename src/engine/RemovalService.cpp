/*
 * Carries out a removal plan and reports what became of each step. carryOut goes step by step
 * through replaceable actors, while carryOutTogether moves all parts with one call or none of
 * them. Both check again that an item still exists, because the disk may have changed since the
 * plan was made. The resulting outcomes feed everything after that: the totals, the progress
 * record, the message and the map for a screen. Freed bytes are the plan's figures, counted only
 * for steps that ended as removed.
 */
#include "engine/RemovalService.h"

#include "engine/ByteSums.h"
#include "engine/FileRemoval.h"
#include "engine/ProgressTracker.h"
#include "engine/RemovalQuestion.h"
#include "engine/Shredder.h"
#include "engine/TrashUndo.h"
#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isGone(const QString &path)
{
    // lstat looks at the link itself, so a symbolic link whose target is missing still counts as
    // present.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return false;
    // Only "no such entry" proves it; an unreadable folder on the way hides the item
    // without removing it.
    return errno == ENOENT || errno == ENOTDIR;
}

// An item deleted for good from a Trash "files" folder takes its record in "info" along,
// so that no Trash view lists a ghost of it.
void forgetTrashRecord(const QString &path)
{
    // Only an item directly inside a folder named "files" qualifies; one deeper, such as
    // files/dir/a, has no record of its own and is left at the check below.
    const QString clean = QDir::cleanPath(path);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return;
    const QString filesFolder = clean.left(slash);
    if (!filesFolder.endsWith(QLatin1String("/files")))
        return;
    // Cutting the 5 letters of "files" keeps the slash: /t/Trash/files/a.txt gives /t/Trash/ and
    // then /t/Trash/info/a.txt.trashinfo.
    const QString info = filesFolder.chopped(5) + QStringLiteral("info/") + clean.mid(slash + 1)
                         + QStringLiteral(".trashinfo");
    struct stat st;
    // A missing record is normal and changes nothing; the result of deleting it does not alter the
    // item's outcome, which is already settled.
    if (::lstat(QFile::encodeName(info).constData(), &st) == 0 && S_ISREG(st.st_mode))
        FileRemoval::deleteWithoutFollowing(info);
}

// Fills only the actors left empty, so a caller can replace one way of removing and keep the usual
// ones for the rest.
RemovalService::Actors withDefaults(RemovalService::Actors actors)
{
    if (!actors.moveToTrash)
        actors.moveToTrash = [](const QString &path, const QString &label) { return TrashUndo::moveToTrash(path, label); };
    if (!actors.deleteForGood)
        actors.deleteForGood = [](const QString &path) { return FileRemoval::deleteWithoutFollowing(path); };
    if (!actors.shred)
        actors.shred = [](const QString &path) {
            // The shred actor answers with a text instead of a bool: empty means success, anything
            // else is the reason shown for the failure.
            const ShredResult shredded = secureShred(path);
            return shredded.ok() ? LocalizedText() : shredded.error->description();
        };
    return actors;
}

} // namespace

int RemovalService::Result::count(State state) const
{
    return int(std::count_if(outcomes.cbegin(), outcomes.cend(), [state](const Outcome &o) { return o.state == state; }));
}

int RemovalService::Result::removed() const { return count(State::removed); }

// Adds up the planned sizes, not a fresh measurement, so a plan made with measuring off reports 0
// here even when items were removed.
qint64 RemovalService::Result::freedBytes() const
{
    qint64 total = 0;
    for (const Outcome &o : outcomes)
        if (o.state == State::removed)
            total = saturatingAdd(total, o.step.bytes);
    return total;
}

// Only steps that went to the Trash count; those deleted for good or shredded cannot be taken
// back.
int RemovalService::Result::undoable() const
{
    return int(std::count_if(outcomes.cbegin(), outcomes.cend(), [](const Outcome &o) {
        return o.state == State::removed && o.step.action == RemovalPlan::Action::trash;
    }));
}

QStringList RemovalService::Result::removedPaths() const
{
    QStringList out;
    for (const Outcome &o : outcomes)
        if (o.state == State::removed)
            out.append(o.step.path);
    return out;
}

// Unlike removedPaths, this also holds items that had vanished by themselves, so a list can drop
// every row that no longer exists.
QStringList RemovalService::Result::leftPaths() const
{
    QStringList out;
    for (const Outcome &o : outcomes)
        if (o.state == State::removed || o.state == State::gone)
            out.append(o.step.path);
    return out;
}

// Includes items that were already gone, next to the refused and failed ones.
QList<RemovalService::Outcome> RemovalService::Result::notRemoved() const
{
    QList<Outcome> out;
    for (const Outcome &o : outcomes)
        if (o.state != State::removed)
            out.append(o);
    return out;
}

// Meant to be asked right after a failure, since it judges the disk as it is now. Absence is
// tested first, because a vanished item would otherwise be blamed on permissions or an unknown
// cause.
LocalizedText RemovalService::failureReason(const QString &path)
{
    if (isGone(path))
        return LocalizedText(QStringLiteral("removal.reason.gone"));
    // Removing an entry needs write and search rights on the folder that holds it, not on the item
    // itself.
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return LocalizedText(QStringLiteral("removal.failed.permission"));
    return LocalizedText(QStringLiteral("removal.failed.other"));
}

// Works in plan order and appends one outcome for each step, so outcomes and steps match by index.
// A failed step does not stop the ones after it.
RemovalService::Result RemovalService::carryOut(const RemovalPlan &plan, const QString &label, const Actors &given)
{
    const Actors actors = withDefaults(given);
    Result result;
    result.label = label;
    for (const RemovalPlan::Step &step : plan.steps()) {
        Outcome outcome{step, State::failed, {}};
        // An item that went with an earlier step (a second path to one file, a file
        // inside a folder already removed) is not acted on again.
        if (step.action != RemovalPlan::Action::refused && isGone(step.path)) {
            outcome.state = State::gone;
            outcome.reason = LocalizedText(QStringLiteral("removal.reason.gone"));
            result.outcomes.append(outcome);
            continue;
        }
        switch (step.action) {
        case RemovalPlan::Action::refused:
            // The plan may already have found the item missing; that is reported as gone, so it
            // does not count among the refusals.
            outcome.state = step.reason == RemovalPlan::Reason::gone ? State::gone : State::refused;
            outcome.reason = RemovalQuestion::reasonText(step);
            break;
        case RemovalPlan::Action::trash:
            if (actors.moveToTrash(step.path, label)) {
                outcome.state = State::removed;
            } else {
                // An actor can fail because the item disappeared after the check above, so
                // existence is tested once more before calling it a failure.
                outcome.state = isGone(step.path) ? State::gone : State::failed;
                outcome.reason = failureReason(step.path);
            }
            break;
        case RemovalPlan::Action::deleteForGood:
            if (actors.deleteForGood(step.path)) {
                outcome.state = State::removed;
                // Only after success: while the item still lies in the Trash its record must stay
                // with it.
                forgetTrashRecord(step.path);
            } else {
                outcome.state = isGone(step.path) ? State::gone : State::failed;
                outcome.reason = failureReason(step.path);
            }
            break;
        case RemovalPlan::Action::shred: {
            // The shredder's own reason is kept here, as it says more than failureReason could
            // work out from the folder.
            const LocalizedText why = actors.shred(step.path);
            if (why.isEmpty()) {
                outcome.state = State::removed;
                forgetTrashRecord(step.path);
            } else {
                outcome.state = isGone(step.path) ? State::gone : State::failed;
                outcome.reason = why;
            }
            break;
        }
        }
        result.outcomes.append(outcome);
    }
    return result;
}

// Replaces only the Trash actor. The plan uses default options, so an item already in the user's
// Trash becomes a deleteForGood step and takes the default deletion, not the mover. An empty mover
// counts as a failure.
RemovalService::Result RemovalService::moveOneToTrash(const RemovalPlan::Item &item, const QString &label,
                                                      const std::function<bool(const QString &path)> &mover)
{
    Actors actors;
    // Capturing the mover by reference holds because carryOut finishes before this method returns.
    actors.moveToTrash = [&mover](const QString &path, const QString &) { return mover && mover(path); };
    return carryOut(RemovalPlan::make(QList<RemovalPlan::Item>{item}, {}), label, actors);
}

// For parts that belong together: one refused part keeps all the others, and moveAll is then not
// called. Parts already gone neither block the rest nor are handed to moveAll.
RemovalService::Result RemovalService::carryOutTogether(const RemovalPlan &plan, const QString &label,
                                                       const std::function<bool(const QStringList &paths)> &moveAll)
{
    Result result;
    result.label = label;
    // The first part the plan refuses (other than one already gone) keeps them all.
    const RemovalPlan::Step *blocker = nullptr;
    // The blocker is looked for before any outcome is written, because parts that come before it
    // in the plan must be held back too.
    for (const RemovalPlan::Step &step : plan.steps()) {
        if (step.action == RemovalPlan::Action::refused && step.reason != RemovalPlan::Reason::gone) {
            blocker = &step;
            break;
        }
    }
    QStringList acting;
    for (const RemovalPlan::Step &step : plan.steps()) {
        // Refused is the starting state; parts that go into acting get their real state after the
        // move.
        Outcome outcome{step, State::refused, {}};
        if ((step.action == RemovalPlan::Action::refused && step.reason == RemovalPlan::Reason::gone)
            || (step.action != RemovalPlan::Action::refused && isGone(step.path))) {
            outcome.state = State::gone;
            outcome.reason = LocalizedText(QStringLiteral("removal.reason.gone"));
        } else if (blocker == &step) {
            // Comparing addresses picks out the very step that blocks. It gives its own reason,
            // while the others name it and repeat that reason.
            outcome.reason = RemovalQuestion::reasonText(step);
        } else if (blocker) {
            outcome.reason = LocalizedText(QStringLiteral("removal.reason.together"),
                                           {blocker->name, RemovalQuestion::reasonText(*blocker).asArgument()});
        } else {
            acting.append(step.path);
        }
        result.outcomes.append(outcome);
    }
    if (blocker || acting.isEmpty())
        return result;
    // One answer covers the whole batch: the acting parts all become removed or all become failed,
    // though each failed one gets its own reason.
    const bool moved = moveAll && moveAll(acting);
    for (Outcome &outcome : result.outcomes) {
        if (!acting.contains(outcome.step.path))
            continue;
        outcome.state = moved ? State::removed : State::failed;
        if (!moved)
            outcome.reason = failureReason(outcome.step.path);
    }
    return result;
}

bool RemovalService::clearToTrash(const QString &path, const QString &label)
{
    // The plan uses default options, so its sizes are measured by walking the folder, which blocks
    // the calling thread.
    const Result result = carryOut(RemovalPlan::make(QStringList{path}, {}), label);
    QCoreApplication *app = QCoreApplication::instance();
    // The result is recorded on the application's thread. From another thread it is copied into
    // the posted call, since the local one may be gone by the time that runs.
    if (!app || QThread::currentThread() == app->thread())
        record(result);
    else
        ThreadHandOff::post(app, [result] { record(result); });
    // An item already gone is as good as cleared, so it counts as success; a refused or failed one
    // makes this false.
    return result.count(State::removed) + result.count(State::gone) == int(result.outcomes.size());
}

// The label is passed along only when at least one item went to the Trash. Nothing is recorded
// when nothing was removed.
void RemovalService::record(const Result &result)
{
    const int removed = result.removed();
    if (removed <= 0)
        return;
    if (result.undoable() > 0)
        ProgressTracker::shared().record(result.freedBytes(), removed, result.label);
    else
        ProgressTracker::shared().record(result.freedBytes(), removed);
}

namespace {

// One line for each kind of removal that took place: its count and what it freed.
QList<LocalizedText> removedLines(const RemovalService::Result &result)
{
    QList<LocalizedText> lines;
    // Counts outcomes, not planned steps: of 5 trash steps with 2 failures, the line says 3 and
    // adds up only those three sizes.
    const auto line = [&](RemovalPlan::Action action, const char *key) {
        int n = 0;
        qint64 bytes = 0;
        for (const RemovalService::Outcome &o : result.outcomes) {
            if (o.state == RemovalService::State::removed && o.step.action == action) {
                ++n;
                bytes = saturatingAdd(bytes, o.step.bytes);
            }
        }
        if (n > 0)
            lines.append(LocalizedText(QString::fromLatin1(key), {n, LocalizedText::bytesArgument(bytes)}));
    };
    line(RemovalPlan::Action::trash, "removal.result.trash");
    line(RemovalPlan::Action::deleteForGood, "removal.result.deleted");
    line(RemovalPlan::Action::shred, "removal.result.shredded");
    return lines;
}

} // namespace

// Builds the message as keys and arguments, so it can still be turned into another language later.
// Removals come first, then what was not removed and why.
LocalizedText RemovalService::words(const Result &result)
{
    QList<LocalizedText> lines = removedLines(result);
    const QList<Outcome> kept = result.notRemoved();
    if (!kept.isEmpty()) {
        QList<LocalizedText> why;
        for (const Outcome &o : kept.mid(0, RemovalQuestion::shownNames))
            why.append(o.reason.isEmpty()
                           ? LocalizedText::plain(o.step.name)
                           : LocalizedText(QStringLiteral("removal.result.keptItem"), {o.step.name, o.reason.asArgument()}));
        LocalizedText listed = LocalizedText::joined(why, QStringLiteral(", "));
        // With 5 items left over, three are listed and 5 - 3 = 2 is passed as the rest; the full 5
        // goes into the closing line.
        if (kept.size() > RemovalQuestion::shownNames)
            listed = LocalizedText(QStringLiteral("removal.question.more"),
                                   {listed.asArgument(), int(kept.size()) - RemovalQuestion::shownNames});
        lines.append(LocalizedText(QStringLiteral("removal.result.notRemoved"), {int(kept.size()), listed.asArgument()}));
    }
    return LocalizedText::joined(lines, QStringLiteral(" "));
}

QString RemovalService::text(const Result &result) { return words(result).text(); }

namespace {

// Gives an empty text when no item went to the Trash, which is also when canUndo is false.
QString firstTrashed(const RemovalService::Result &result)
{
    for (const RemovalService::Outcome &o : result.outcomes)
        if (o.state == RemovalService::State::removed && o.step.action == RemovalPlan::Action::trash)
            return QDir::cleanPath(o.step.path);
    return {};
}

} // namespace


QVariantMap RemovalService::forView(const Result &result)
{
    QVariantList problems;
    // Gone items are listed here and flagged, but counted in neither failed nor refused: one
    // failure and two gone items give failed 1 and three problems.
    for (const Outcome &o : result.notRemoved())
        problems.append(QVariantMap{{QStringLiteral("path"), o.step.path},
                                    {QStringLiteral("name"), o.step.name},
                                    {QStringLiteral("reason"), o.reason.text()},
                                    {QStringLiteral("gone"), o.state == State::gone}});
    return {
        {QStringLiteral("message"), text(result)},
        // The same kept as keys and arguments: Texts.render() shows it in the language in
        // use, also one chosen after the removal.
        {QStringLiteral("words"), words(result).toVariant()},
        {QStringLiteral("removed"), result.removed()},
        {QStringLiteral("bytes"), result.freedBytes()},
        {QStringLiteral("failed"), result.count(State::failed)},
        {QStringLiteral("refused"), result.count(State::refused)},
        {QStringLiteral("canUndo"), result.undoable() > 0},
        // One item of the batch that went to the Trash: the screen knows by it whether
        // Undo would still take back this removal and not a later one.
        {QStringLiteral("trashed"), firstTrashed(result)},
        {QStringLiteral("problems"), problems},
    };
}
