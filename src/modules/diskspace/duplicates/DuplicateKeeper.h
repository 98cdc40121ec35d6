#pragma once

#include "engine/DuplicateRecords.h"

#include <QList>
#include <QUuid>

#include <optional>

// Which member of a group of copies stays, and which may be removed by itself. The
// cards, the single delete and the bulk removal all ask here.
namespace DuplicateKeeper {

// The member a bulk removal keeps: the chosen one while it is a member; else the most
// original of identical copies (the oldest, then a name without a copy mark such as
// " (1)" or " - Copy", then the shortest path), and the best of similar images (more
// pixels, then the larger file, then the most original; the first among equals).
qsizetype keeperIndex(const QList<DuplicateFile> &files, const std::optional<QUuid> &keeperID, bool similar);

// The other member of the group that is the very same file as member i (another name
// of it, or the same entry through another mount), if any.
const DuplicateFile *sameFileElsewhere(const QList<DuplicateFile> &files, qsizetype i);

// Whether member i may be removed by itself: its path names exactly it, and no other
// member is the same file (removing one name of a file frees nothing, and through a
// second mount it removes the "other copy" too).
bool removableAlone(const QList<DuplicateFile> &files, qsizetype i);

} // namespace DuplicateKeeper
