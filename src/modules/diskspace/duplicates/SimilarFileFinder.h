#pragma once

#include "engine/DuplicateRecords.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <sys/types.h>

// Finds images that look alike: resized, re-encoded or slightly edited versions of one
// picture, and exact copies. Each image gets a 64-bit difference hash; images whose
// hashes differ in at most maximumDistance bits are gathered greedily, in walk order.
namespace SimilarFileFinder {

// One group of similar images, in the order they joined it.
struct Group
{
    QUuid id;
    QList<DuplicateFile> files;
    std::optional<QUuid> keeperID;

    // The members' sizes added up (saturating), a file under several names once.
    qint64 totalBytes() const;
};

constexpr int maximumDistance = 8;

// The lower-case file-name extensions that mark an image.
const QSet<QString> &imageExtensions();

// Whether a file name has one of those extensions (case ignored).
bool hasImageExtension(const QString &name);

// The image groups below `root`, the largest total first (equal totals in the order
// their first images were met). The walk is the duplicate finder's; image files of at
// least `minSize` bytes are hashed, and it ends once `maxFiles` were tried (an image
// that cannot be decoded uses its place too). Never fails; blocking. `threads` decode
// in parallel (0: one per core, at most eight).
QList<Group> find(const QString &root, qint64 minSize, qint64 maxFiles, int threads = 0);

// The hash of a file's first image, decoded at 9 × 8 pixels; none when the file cannot
// be opened as a regular file (links are not followed) or decoded as an image.
std::optional<quint64> differenceHash(const QString &path);
// The same for a file the walk listed: also none when it is no longer that file.
std::optional<quint64> differenceHash(const QString &path, dev_t device, ino_t inode);

// The hash of an image: scaled to 9 × 8 pixels (aspect ignored), laid over white and
// turned grey; bit 8·r + c is set when pixel (r, c) is brighter than (r, c + 1).
quint64 differenceHash(const QImage &image);

// Whether two hashes are close enough to be one picture.
bool isClose(quint64 a, quint64 b);

// The greedy clustering: each hash joins the earliest-made cluster holding a close
// hash, else starts a new one. Every cluster, in the order made, as indices into
// `hashes` in the order they joined.
QList<QList<qsizetype>> cluster(const QList<quint64> &hashes);

// Largest total first; equal totals keep their order.
void sortByTotal(QList<Group> &groups);

} // namespace SimilarFileFinder
