/*
 * Filters, orders and describes groups for both the exact and the similar list. The sort is a
 * template that needs only a `files` member, with the size measure passed in by the caller. It
 * reorders the caller's list in place and takes its date and name keys from the helpers declared
 * here.
 */
#pragma once

#include "engine/DuplicateRecords.h"
#include "engine/ScanModels.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "settings/Localization.h"

#include <QCollator>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <algorithm>
#include <optional>

// How the Duplicates screen lists its groups: which pass the type filter, in which
// order they stand, and the maps the cards read of their members.
namespace DuplicateGroupListing {

bool passes(const QList<DuplicateFile> &files, FileTypeFilter filter);

qint64 latestModification(const QList<DuplicateFile> &files);

QString firstName(const QList<DuplicateFile> &files);

// Stable sorts keep ties in their earlier order: weights 5, 9, 5 become 9, 5, 5 with the two fives
// unswapped. `weight` runs repeatedly during a sort, so it must be cheap and give steady answers.
template <class G, class Weight>
void sortGroups(QList<G> &list, DuplicateFinderViewModel::SortOption sort, Weight weight)
{
    using S = DuplicateFinderViewModel::SortOption;
    switch (sort) {
    case S::largestWaste:
        std::stable_sort(list.begin(), list.end(), [&](const G &a, const G &b) { return weight(a) > weight(b); });
        break;
    case S::newest:
        std::stable_sort(list.begin(), list.end(), [](const G &a, const G &b) {
            return latestModification(a.files) > latestModification(b.files);
        });
        break;
    // Ranks by each group's latest date too: files from 2019 and 2024 count as 2024, behind a
    // group last changed in 2021.
    case S::oldest:
        std::stable_sort(list.begin(), list.end(), [](const G &a, const G &b) {
            return latestModification(a.files) < latestModification(b.files);
        });
        break;
    case S::name: {
        // Built once per sort and shared by all comparisons.
        QCollator collator(localizationLocale());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(list.begin(), list.end(), [&collator](const G &a, const G &b) {
            return collator.compare(firstName(a.files), firstName(b.files)) < 0;
        });
        break;
    }
    }
}

QVariantList filesForView(const QList<DuplicateFile> &files, const std::optional<QUuid> &keeperID, bool similar);

QString keeperText(const std::optional<QUuid> &keeperID);

} // namespace DuplicateGroupListing
