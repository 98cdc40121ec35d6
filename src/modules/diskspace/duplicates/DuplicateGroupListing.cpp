/*
 * Turns lists of duplicate files into what the screen needs: a yes or no for the type filter, the
 * keys groups are sorted by, and one map per member for the cards. The functions hold no state and
 * work from their arguments alone. Which copy is kept and which may go alone is decided by the
 * DuplicateKeeper helpers.
 */
#include "modules/diskspace/duplicates/DuplicateGroupListing.h"

#include "modules/diskspace/duplicates/DuplicateKeeper.h"

#include <QVariantMap>

#include <limits>

using DuplicateKeeper::keeperIndex;
using DuplicateKeeper::removableAlone;
using DuplicateKeeper::sameFileElsewhere;

namespace DuplicateGroupListing {

bool passes(const QList<DuplicateFile> &files, FileTypeFilter filter)
{
    // One matching member lets the whole group through; an empty group passes only under "all".
    if (filter == FileTypeFilter::all)
        return true;
    return std::any_of(files.cbegin(), files.cend(), [filter](const DuplicateFile &f) { return filter.matches(f.path); });
}

qint64 latestModification(const QList<DuplicateFile> &files)
{
    // Stays at the minimum when no member has a valid date, so such a group stands last under
    // newest and first under oldest.
    qint64 latest = std::numeric_limits<qint64>::min();
    for (const DuplicateFile &f : files)
        if (f.modified && f.modified->isValid())
            latest = std::max(latest, f.modified->toMSecsSinceEpoch());
    return latest;
}

QString firstName(const QList<DuplicateFile> &files)
{
    return files.isEmpty() ? QString() : files.first().name;
}

QVariantList filesForView(const QList<DuplicateFile> &files, const std::optional<QUuid> &keeperID, bool similar)
{
    const qsizetype keeper = keeperIndex(files, keeperID, similar);
    QVariantList out;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const DuplicateFile &f = files[i];
        // Null when no other member is the same file; the view then gets an empty sameFileAs.
        const DuplicateFile *twin = sameFileElsewhere(files, i);
        out.append(QVariantMap{
            {QStringLiteral("removable"), removableAlone(files, i)},
            {QStringLiteral("pathIsText"), f.hasTextPath()},
            {QStringLiteral("sameFileAs"), twin ? twin->path : QString()},
            {QStringLiteral("id"), f.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("path"), f.path},
            {QStringLiteral("name"), f.name},
            {QStringLiteral("sizeBytes"), f.sizeBytes},
            {QStringLiteral("modified"), f.modified ? QVariant(*f.modified) : QVariant()},
            {QStringLiteral("isKeeper"), i == keeper},
        });
    }
    return out;
}

// Same brace-less form as the "id" in filesForView, so the two strings can be compared directly.
QString keeperText(const std::optional<QUuid> &keeperID)
{
    return keeperID ? keeperID->toString(QUuid::WithoutBraces) : QString();
}

} // namespace DuplicateGroupListing
