#include "modules/diskspace/duplicates/DuplicateKeeper.h"

#include <QRegularExpression>

namespace {

// Whether the name reads like a copy the desktop or a browser made of another file:
// "report (1).pdf", "photo (copy).jpg", "notes - Copy.txt", "Copy of plan.odt",
// "Kopie von plan.odt", "plan - Kopie.odt".
bool hasCopyMark(const QString &name)
{
    static const QRegularExpression mark(
        QStringLiteral("^(copy( \\(\\d+\\))? of |kopie von )"
                       "|( \\(\\d+\\)| \\((copy|kopie)( \\d+)?\\)| - (copy|kopie)( \\(\\d+\\))?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    return mark.match(stem).hasMatch();
}

// Among copies of one content, whether a is more likely the original than b: the older
// one (an undated file is not older than a dated one), then the name without a copy
// mark, then the shorter path.
bool moreOriginal(const DuplicateFile &a, const DuplicateFile &b)
{
    const bool aDated = a.modified && a.modified->isValid();
    const bool bDated = b.modified && b.modified->isValid();
    if (aDated != bDated)
        return aDated;
    if (aDated && *a.modified != *b.modified)
        return *a.modified < *b.modified;
    const bool aCopy = hasCopyMark(a.name);
    const bool bCopy = hasCopyMark(b.name);
    if (aCopy != bCopy)
        return !aCopy;
    return a.path.size() < b.path.size();
}

// Whether image a is the better one to keep: more pixels, then the larger file, then
// the more original one (so that a set of identical pictures keeps the same file on
// both tabs).
bool betterToKeep(const DuplicateFile &a, const DuplicateFile &b)
{
    if (a.pixels != b.pixels)
        return a.pixels > b.pixels;
    if (a.sizeBytes != b.sizeBytes)
        return a.sizeBytes > b.sizeBytes;
    return moreOriginal(a, b);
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
    // Where the user has not chosen, the original stays.
    qsizetype best = 0;
    for (qsizetype i = 1; i < files.size(); ++i)
        if (similar ? betterToKeep(files[i], files[best]) : moreOriginal(files[i], files[best]))
            best = i;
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
