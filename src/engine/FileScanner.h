#pragma once

#include "engine/ScanModels.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <functional>
#include <optional>
#include <string_view>

#include <sys/stat.h>

// The blocking walks that tell how much space something takes. They never follow a
// symbolic link, skip hidden entries, pass over what cannot be read and never fail:
// what cannot be read counts nothing. Run them off the main thread.
namespace FileScanner {

// The files of one measured tree that have several names (hard links): each is counted
// at its first name only, as the disk-usage tool counts it. Safe from several threads.
class LinkedFiles
{
public:
    // True the first time a file is met (always for a folder or a file with one name).
    bool firstSight(const struct stat &st);

private:
    std::mutex m_mutex;
    QSet<QPair<quint64, quint64>> m_seen;
};

// The allocated bytes (blocks × 512) of a regular file, or of the regular files below a
// folder, not entering packages. Protected paths count nothing unless includeProtected.
// A symbolic link measures 0; a file with several names below the folder (hard links)
// counts once. Every counted file is reported to the scan activity.
qint64 allocatedSize(const QString &path, bool includeProtected = false);
// The same walk, given up (returning what it counted so far) once `stop` is set.
qint64 allocatedSize(const QString &path, bool includeProtected, const std::atomic_bool *stop);
// The same walk on `threads` threads (0: one per core, up to eight; 1: the calling
// thread alone). A large tree is walked in parallel; the bytes are the same.
qint64 allocatedSize(const QString &path, bool includeProtected, const std::atomic_bool *stop, int threads);
inline qint64 allocatedSize(const QUrl &url, bool includeProtected = false)
{
    return allocatedSize(url.toLocalFile(), includeProtected);
}

// The allocated bytes of the regular files below an application bundle, packages
// inside it included, a file with several names once. A path that is not a folder
// measures 0.
qint64 bundleSize(const QString &path);

// The regular files below a folder that are at least minimumBytes large (logical size)
// or, with a cutoff, modified before it; the largest `limit` of them, largest first
// (equal sizes in walk order, the entries of a folder taken by name: see walksBefore).
// Skips protected paths and the folders excluded under "app.scanExclusions"; every
// visited item is reported to the scan activity. Walks on `threads` threads (0: one per
// core, up to eight; 1: the calling thread alone); the result is the same.
QList<FoundFile> largeFiles(const QString &folder, qint64 minimumBytes,
                            const std::optional<QDateTime> &modifiedBefore, int limit, int threads = 0);

// Whether the file at path `a` comes before the one at `b` in a depth-first walk that
// takes a folder's entries by name (bytes) and all of them before anything below its
// subfolders. The order does not depend on how the walk was spread over threads.
bool walksBefore(std::string_view a, std::string_view b);

// ---- The junk-category scan ----------------------------------------------------------

// A category and the path of a file or folder found for it.
struct ScanCandidate
{
    ScanCategory category;
    QString path;
};

// The categories whose items are never marked safe to delete.
const QSet<ScanCategory> &unsafeCategories();

// Finds the removable items of the junk categories in the home folder (at the Library
// locations and at their Linux counterparts, see JunkLocations.h) and the Trash
// folders of the mounted volumes, measures them and returns them largest first (items of
// size 0 left out). No categories given: all of them; an empty set: none. Runs off the
// main thread; the measuring runs on a pool of `threads` threads (0: one per core).
// Cancelling the future stops the walks; a cancelled scan gives no result.
QFuture<QList<ScanItem>> scan(const std::optional<QSet<ScanCategory>> &categories = std::nullopt,
                              int threads = 0);
// The same scan on the calling thread; gives up (with an empty result) once isCancelled
// answers true.
QList<ScanItem> scanBlocking(const std::optional<QSet<ScanCategory>> &categories = std::nullopt,
                             int threads = 0, const std::function<bool()> &isCancelled = {});

// The gathering phase: every candidate of every category, in gathering order.
QList<ScanCandidate> gatherCandidates();
// Appends a candidate for each entry directly inside a folder (hidden ones included)
// unless its name is skipped, it is AI data, it is protected or it is named "com.apple.*".
// A folder reached through a symbolic link is listed at its target, by the target's
// paths, and only when the target is a folder of the user's own that is not protected.
void listChildren(const QString &folder, ScanCategory category, const QSet<QString> &skipping,
                  QList<ScanCandidate> &into);
// Measures one candidate.
ScanItem makeItem(const ScanCandidate &candidate, const std::atomic_bool *stop = nullptr);
// The freedesktop Trash folders whose entries are the Trash category: the home Trash,
// then the checked Trash folders at the top of each mounted volume.
QStringList trashFolders();

} // namespace FileScanner
