#pragma once

#include "engine/RemovalPlan.h"
#include "settings/LocalizedText.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The one road every removal of every module takes, after its plan (RemovalPlan) and
// the question the screen asked from it (RemovalQuestion):
//   act     carryOut(): each step as the plan says — to the Trash with undo, deleted for
//           good, shredded — or left where the plan refused it; blocking, worker threads;
//   record  record(): the statistics (what the disk got back, counted once) and one
//           history line, on the main thread; a batch moved to the Trash is recorded
//           with its undo batch, so an undo takes it back out;
//   result  text() / forView(): what was removed (count, size), what was kept or failed
//           and why, and whether Undo can take it back.
// The screen then refreshes from the result: every path in removedPaths() has left.
class RemovalService
{
public:
    // How each kind of step is carried out; the defaults are the Trash with its undo
    // journal, deletion that never follows a link, and the shredder. Tests and modules
    // with a mover of their own (a demo, a fake Trash) replace them.
    struct Actors
    {
        std::function<bool(const QString &path, const QString &label)> moveToTrash;
        std::function<bool(const QString &path)> deleteForGood;
        // An empty text when shredded, else why not.
        std::function<LocalizedText(const QString &path)> shred;
    };

    enum class State { removed, refused, failed, gone };

    struct Outcome
    {
        RemovalPlan::Step step;
        State state = State::failed;
        // Why it was kept or failed, rendered in the language in use when shown.
        LocalizedText reason;
    };

    struct Result
    {
        QString label;
        QList<Outcome> outcomes;

        int removed() const;
        // What the removed steps freed, from the plan (allocated, once per inode).
        qint64 freedBytes() const;
        int count(State state) const;
        // The removed items that went to the Trash and can be put back.
        int undoable() const;
        QStringList removedPaths() const;
        // The paths that left the disk: removed, or gone since the scan.
        QStringList leftPaths() const;
        QList<Outcome> notRemoved() const;
    };

    static Result carryOut(const RemovalPlan &plan, const QString &label, const Actors &actors = {});
    // One item to the Trash by a module's own mover (its row's button): planned, moved
    // and reported as above. Blocking.
    static Result moveOneToTrash(const RemovalPlan::Item &item, const QString &label,
                                 const std::function<bool(const QString &path)> &mover);

    // Parts that go together or not at all (a database with its journal files, a
    // trace of several files): when the plan refuses any part, none is acted on and each
    // says why; otherwise `moveAll` moves the acting parts to the Trash in one batch, and
    // all count as removed or none does. Blocking.
    static Result carryOutTogether(const RemovalPlan &plan, const QString &label,
                                   const std::function<bool(const QStringList &paths)> &moveAll);

    // A file a module's own work has to put out of the way (an earlier copy lying where a
    // new one goes): to the Trash through the road, and recorded once. Callable from any
    // thread: from a worker the record reaches the main thread with its next events,
    // after the move's undo entry. True when nothing lies at `path` afterwards.
    static bool clearToTrash(const QString &path, const QString &label);

    // A list row's item to the Trash through the road (its view model's own button): the
    // row leaves `list` when the item left the disk (RecordListModel::removeAfterMove),
    // the removal is recorded once and `summary` gets its result line. Main thread.
    template <class List>
    static bool moveRow(List &list, const QString &rowId, const RemovalPlan::Item &item, const QString &label,
                        const std::function<bool(const QString &path)> &mover, QVariantMap *summary)
    {
        Result result;
        const bool moved = list.removeAfterMove(rowId, [&](const QString &) {
            result = moveOneToTrash(item, label, mover);
            return result.removed() > 0;
        });
        record(result);
        if (summary)
            *summary = forView(result);
        return moved;
    }

    // Counts the removal in the statistics and the history, once (main thread). Nothing
    // is recorded when nothing was removed.
    static void record(const Result &result);

    // "Moved 3 items (1.2 GB) to the Trash." / "Deleted 2 items (40 MB)." … then "1 item
    // not removed: notes (has other names)." Empty when the plan held nothing. words()
    // keeps it as keys and arguments, text() renders it in the current language.
    static LocalizedText words(const Result &result);
    static QString text(const Result &result);
    // For a screen: message (text() now), words (words() as data for Texts.render(), so
    // the line follows a later change of language), removed, bytes, failed, refused,
    // canUndo, trashed, and "problems" (a list of {path, name, reason, gone}).
    static QVariantMap forView(const Result &result);

    // Why a move to the Trash of `path` failed.
    static LocalizedText failureReason(const QString &path);
};
