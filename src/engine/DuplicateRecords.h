#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <optional>

// The records of the duplicate searches: the Duplicates module builds and shows them,
// demo mode makes sample ones.

// One file of a group of identical files or of similar images. `id` names the row, not
// the file: every scan makes new ones.
struct DuplicateFile
{
    QUuid id;
    QString path;     // absolute, no trailing slash
    QString name;     // last path component
    qint64 sizeBytes = 0; // logical size
    std::optional<QDateTime> modified;
};

// Files that share one content. `id` is the content's SHA-256 in lower-case hex (demo
// data uses other unique texts); every member is `sizeBytes` large.
struct DuplicateGroup
{
    QString id;
    qint64 sizeBytes = 0;
    QList<DuplicateFile> files;
    // The member to keep; none: the first member.
    std::optional<QUuid> keeperID;

    // What removing every copy but one frees: sizeBytes × (members − 1), never negative.
    qint64 reclaimableBytes() const
    {
        const qint64 extra = std::max<qint64>(qint64(files.size()) - 1, 0);
        if (sizeBytes > 0 && extra > 0 && sizeBytes > std::numeric_limits<qint64>::max() / extra)
            return std::numeric_limits<qint64>::max();
        return sizeBytes * extra;
    }
};
