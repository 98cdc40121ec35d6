#pragma once

#include "settings/LocalizedText.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

// What trashUsage() found in the user's Trash folders. The listing is authoritative:
// nothing else is asked for a count, so finderCount stays absent and bytesKnown true
// unless a desktop service ever counts what the listing cannot see.
struct TrashUsage
{
    qint64 bytes = 0;
    int items = 0;
    // False when the home Trash exists but cannot be listed.
    bool accessible = true;
    std::optional<int> finderCount;
    bool bytesKnown = true;

    // Nothing in it, as far as the program can tell.
    bool isEmpty() const { return items == 0 && (accessible || finderCount == 0); }
};

// The result of emptyTrash(): the message is kept as its words and read in the language
// in use when shown; freed counts only what the program itself removed.
struct EmptyTrashResult
{
    bool success = false;
    LocalizedText message;
    qint64 freed = 0;
};

enum class TrashFolderUse {
    // Every Trash folder of the user: home, then each volume's (hidden volumes too).
    listing,
    // The folders emptying clears: home, then each volume's but those of hidden
    // volumes and of "/".
    emptying,
};

// The user's Trash folders (each holds "files" and "info"): the home Trash
// ($XDG_DATA_HOME/Trash) first, then on each mounted volume "$root/.Trash/$uid" (only
// when "$root/.Trash" is a real folder with the sticky bit) and "$root/.Trash-$uid"
// (only when it is a real folder of this user). No path is listed twice.
QStringList trashFolders(TrashFolderUse use);

// The allocated bytes of one entry of a Trash, or of any item about to be removed: what
// the disk gets back once it is gone. A file's own, a folder's whole content (hidden
// entries included); symbolic links are not followed.
qint64 trashAllocatedSize(const QString &path);

// A record in a Trash's "info" whose item is gone is removed by trashUsage() and
// emptyTrash() once it is this old.
constexpr qint64 orphanRecordAgeSeconds = 60;

// Counts and measures what lies in the Trash folders (and drops the records left
// without their item). Blocking; never fails.
TrashUsage trashUsage();

// Deletes what lies in the Trash folders (protected locations are refused), checks the
// result and, when items remain, lets the desktop's tool empty the Trash. What the
// program freed itself goes to the cleanup statistics (0 items), on the main thread,
// but for the items counted when a clean moved them there (TrashUndo::countedTrashItems).
// Blocking and never on the main thread: use emptyTrashInBackground() from there.
EmptyTrashResult emptyTrash();

QFuture<TrashUsage> trashUsageInBackground();
QFuture<EmptyTrashResult> emptyTrashInBackground();
