#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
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
    // The file the walk met: device and inode, both 0 when unknown (demo data). Two
    // members with one identity are one file seen under two names (hard links) or
    // through two mounts (a bind mount): never a copy of itself.
    quint64 device = 0;
    quint64 inode = 0;
    // The path's bytes when they have no exact text form; `path` and `name` then only
    // show it (with replacement characters), and nothing acts on it by path.
    QByteArray rawPath;
    // Width × height of an image (similar images); 0 when unknown.
    qint64 pixels = 0;

    bool hasIdentity() const { return device != 0 || inode != 0; }
    bool sameFileAs(const DuplicateFile &other) const
    {
        return hasIdentity() && device == other.device && inode == other.inode;
    }
    // Whether the path's text names exactly this file.
    bool hasTextPath() const { return rawPath.isEmpty(); }
};

// The number of distinct files among `files`: members that are one file count once.
inline qint64 distinctFileCount(const QList<DuplicateFile> &files)
{
    qint64 count = 0;
    QSet<QPair<quint64, quint64>> seen;
    for (const DuplicateFile &f : files) {
        if (!f.hasIdentity())
            ++count;
        else if (!seen.contains({f.device, f.inode})) {
            seen.insert({f.device, f.inode});
            ++count;
        }
    }
    return count;
}

// Files that share one content. `id` names the group, unique within one search's result
// (the finder's are 32 lower-case hex digits; demo data uses other texts); every member
// is `sizeBytes` large.
struct DuplicateGroup
{
    QString id;
    qint64 sizeBytes = 0;
    QList<DuplicateFile> files;
    // The member to keep; none: the first member.
    std::optional<QUuid> keeperID;

    // What removing every copy but one frees: sizeBytes × (distinct files − 1), never
    // negative. Two names of one file are one copy.
    qint64 reclaimableBytes() const
    {
        const qint64 extra = std::max<qint64>(distinctFileCount(files) - 1, 0);
        if (sizeBytes > 0 && extra > 0 && sizeBytes > std::numeric_limits<qint64>::max() / extra)
            return std::numeric_limits<qint64>::max();
        return sizeBytes * extra;
    }
};
