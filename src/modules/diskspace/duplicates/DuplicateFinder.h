#pragma once

#include "engine/DuplicateRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

struct DuplicateSearchOptions
{
    // Threads that read the candidates (0: one per core, at most eight).
    int threads = 0;
    // Runs once the walk has ended, before the first candidate is read.
    std::function<void()> beforeReading;
};

// The sets of files below `root` whose contents are byte for byte identical, the
// largest saving first (equal savings: the group met first in the walk first).
//
// The walk skips hidden entries, does not enter packages, never follows a link and
// leaves out protected locations and the folders excluded under "app.scanExclusions"
// (read once per call); the root itself is not judged. Regular files of at least
// `minSize` bytes are candidates; the walk ends once `maxFiles` of them were taken.
// A file whose name has no exact text form is listed too, with its bytes in `rawPath`.
// Files that share their size with another candidate are compared: first by a digest
// of their first and last blocks, then byte for byte, side by side in small chunks (a
// large set of look-alikes is split by a full-content hash first), on a bounded pool of
// threads; memory does not grow with the files' sizes. Two names of one file (hard
// links) are read once and group like copies. A candidate that cannot be read, or is
// no longer the regular file the walk saw, joins no group. Never fails; blocking.
QList<DuplicateGroup> findDuplicates(const QString &root, qint64 minSize, qint64 maxFiles,
                                     const DuplicateSearchOptions &options = {});

namespace DuplicateSearch {

// Opens a file the walk listed for reading, without following a link and without
// blocking on a FIFO, and checks that it is still that regular file (same device and
// inode). -1 otherwise.
int openWalkedFile(const QString &path, dev_t device, ino_t inode);
int openWalkedFile(const QByteArray &nativePath, dev_t device, ino_t inode);

// The number of threads for `wanted` (0: one per core, at most eight).
int threadCount(int wanted);

// Runs task(i) for every i below count on `threads` threads (the calling one among
// them); returns when all are done.
void runOnPool(qsizetype count, int threads, const std::function<void(qsizetype)> &task);
// The same, telling the task which of the threads runs it (0 to threads - 1, each index
// on one thread at a time), so that a thread's buffers can be kept for all its tasks.
void runOnWorkers(qsizetype count, int threads, const std::function<void(qsizetype, int)> &task);

} // namespace DuplicateSearch
