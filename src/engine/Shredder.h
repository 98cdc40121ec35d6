#pragma once

#include "settings/LocalizedText.h"

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

class ShredProgress;

// Why shredding stopped: a protected location, a file with other names (hard links)
// that would keep its content readable, or a failing file-system step, passed on with
// its system error.
struct ShredError
{
    enum Code { protectedPath, fileSystem, otherNames };

    Code code = protectedPath;
    // The errno of the failing step (fileSystem only).
    int systemError = 0;
    // The path the failing step worked on.
    QString path;

    // "This location is protected and was not touched.", the text for a file with other
    // names, or the system's own text.
    QString localizedDescription() const;
    // The same kept as key (the system's own text as it is), for a result read later.
    LocalizedText description() const;
};

struct ShredResult
{
    // Bytes written over all passes (three times the size of each overwritten file).
    qint64 written = 0;
    std::optional<ShredError> error;

    bool ok() const { return !error; }
};

// Overwrites a file three times (random, random, zeros), flushing after each pass, and
// deletes it; removes a symbolic link itself (its target is kept); shreds a folder
// member by member and then removes it. Protected locations are refused: a folder with
// a protected member anywhere below is refused before anything in it is touched, and
// every member is checked again right before it is removed.
//
// Files are opened relative to their folder with O_NOFOLLOW and checked with fstat to
// be the regular file that was listed, so a path swapped for a link mid-shred cannot
// redirect the writes. A file with other names (hard links) is refused untouched: its
// content would live on under them (otherNames); in a folder, the folder is refused
// before anything in it is touched, unless every name of that file lies inside it. FIFOs, sockets and device nodes are unlinked without
// being opened. Blocking: never on the main thread.
ShredResult secureShred(const QString &path, ShredProgress *progress = nullptr);

// secureShred on the thread pool; the progress object stays alive until it is done.
QFuture<ShredResult> secureShredInBackground(const QString &path, std::shared_ptr<ShredProgress> progress = {});

namespace Shredder {
constexpr qint64 chunkBytes = 1024 * 1024;
constexpr int passes = 3;
} // namespace Shredder
