#pragma once

#include "engine/ScanModels.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What removing a set of chosen items will do, worked out before anything is touched:
// for each item, whether it goes to the Trash (with undo), is deleted for good because
// it already lies in the Trash, is shredded, or is refused and why.
//
// Sizes are what the disk gets back: allocated bytes (blocks × 512, so a sparse file
// counts what it really holds), each file counted once per (device, inode) across the
// whole plan. A file with other names that stay behind frees nothing: its data lives on
// under them, and the step says so. Blocking (it walks folders): worker threads only.
class RemovalPlan
{
public:
    // What the chosen items are meant for: the Trash (an item already there is deleted
    // for good), deletion without the Trash, or shredding.
    enum class Mode { trash, deleteForGood, shred };
    enum class Action { trash, deleteForGood, shred, refused };
    enum class Reason {
        none,
        protectedLocation, // a location the program never removes
        otherNames,        // shredding would destroy data that other names still hold
        programRunning,    // the program that uses it is running
        gone,              // no longer there since the scan
    };

    struct Item
    {
        QString path;
        QString name; // as the screen shows it; the file name when empty
    };

    struct Step
    {
        QString path;
        QString name;
        Action action = Action::refused;
        Reason reason = Reason::none;
        // The program that holds it, for programRunning ("Firefox").
        QString program;
        // What removing it frees, as above.
        qint64 bytes = 0;
        // A file (or a file below the folder) whose other names stay: that part frees nothing.
        bool keepsOtherNames = false;
    };

    struct Options
    {
        Mode mode = Mode::trash;
        // The program holding `path` open right now (a running browser's profile), or
        // an empty text; not asked when unset.
        std::function<QString(const QString &path)> runningProgram;
        // The Trash folders ("…/Trash") whose items are deleted for good; the user's own
        // Trash folders when empty.
        QStringList trashFolders;
        // Whether the steps' bytes are measured (a walk of every chosen folder). A module
        // that measured its items itself and counts them so leaves it off: the steps
        // then free 0 bytes as far as the plan knows.
        bool measure = true;
    };

    static RemovalPlan make(const QList<Item> &items, const Options &options);
    static RemovalPlan make(const QStringList &paths, const Options &options);

    const QList<Step> &steps() const { return m_steps; }
    bool isEmpty() const { return m_steps.isEmpty(); }

    // How many steps take `action`, and what they free together.
    int count(Action action) const;
    qint64 bytes(Action action) const;
    // What the plan frees in all (every step that is not refused).
    qint64 freedBytes() const;
    // The steps that are not refused.
    int actionable() const;
    // Anything that cannot be taken back (deleted for good or shredded).
    bool irreversible() const;
    // The shown names of the first `limit` steps that act.
    QStringList firstNames(int limit) const;
    // The steps that act, and the refused ones.
    QList<Step> acting() const;
    QList<Step> refused() const;

    // What a list of found files holds on disk, as the disk-usage tool counts it: each
    // file's allocated bytes once, however many rows name it (its logical size where
    // the allocated one was not read).
    static qint64 diskBytes(const QList<FoundFile> &files);

    // Where an item of this path lies in one of `trashFolders` ("…/Trash/files/x").
    static bool liesInTrash(const QString &path, const QStringList &trashFolders);

private:
    QList<Step> m_steps;
};
