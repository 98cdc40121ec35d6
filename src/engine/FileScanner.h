#pragma once

#include "engine/ScanModels.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The blocking walks that tell how much space something takes. They never follow a
// symbolic link, skip hidden entries, pass over what cannot be read and never fail:
// what cannot be read counts nothing. Run them off the main thread.
namespace FileScanner {

// The allocated bytes (blocks × 512) of a regular file, or of the regular files below a
// folder, not entering packages. Protected paths count nothing unless includeProtected.
// A symbolic link measures 0. Every counted file is reported to the scan activity.
qint64 allocatedSize(const QString &path, bool includeProtected = false);
inline qint64 allocatedSize(const QUrl &url, bool includeProtected = false)
{
    return allocatedSize(url.toLocalFile(), includeProtected);
}

// The allocated bytes of the regular files below an application bundle, packages
// inside it included. A path that is not a folder measures 0.
qint64 bundleSize(const QString &path);

// The regular files below a folder that are at least minimumBytes large (logical size)
// or, with a cutoff, modified before it; the largest `limit` of them, largest first
// (equal sizes in walk order). Skips protected paths and the folders excluded under
// "app.scanExclusions"; every visited item is reported to the scan activity.
QList<FoundFile> largeFiles(const QString &folder, qint64 minimumBytes,
                            const std::optional<QDateTime> &modifiedBefore, int limit);

} // namespace FileScanner
