#include "modules/diskspace/duplicates/DuplicateKeeper.h"

namespace {

// Whether image a is the better one to keep: more pixels, then the larger file, then
// the older one (an undated file is not older than a dated one).
bool betterToKeep(const DuplicateFile &a, const DuplicateFile &b)
{
    if (a.pixels != b.pixels)
        return a.pixels > b.pixels;
    if (a.sizeBytes != b.sizeBytes)
        return a.sizeBytes > b.sizeBytes;
    const bool aDated = a.modified && a.modified->isValid();
    const bool bDated = b.modified && b.modified->isValid();
    if (aDated && bDated)
        return *a.modified < *b.modified;
    return aDated && !bDated;
}

} // namespace

namespace DuplicateKeeper {

qsizetype keeperIndex(const QList<DuplicateFile> &files, const std::optional<QUuid> &keeperID, bool similar)
{
    if (files.isEmpty())
        return -1;
    if (keeperID) {
        for (qsizetype i = 0; i < files.size(); ++i)
            if (files[i].id == *keeperID)
                return i;
    }
    qsizetype best = 0;
    if (similar) {
        for (qsizetype i = 1; i < files.size(); ++i)
            if (betterToKeep(files[i], files[best]))
                best = i;
    }
    return best;
}

const DuplicateFile *sameFileElsewhere(const QList<DuplicateFile> &files, qsizetype i)
{
    for (qsizetype j = 0; j < files.size(); ++j)
        if (j != i && files[i].sameFileAs(files[j]))
            return &files[j];
    return nullptr;
}

bool removableAlone(const QList<DuplicateFile> &files, qsizetype i)
{
    return files[i].hasTextPath() && !sameFileElsewhere(files, i);
}

} // namespace DuplicateKeeper
