/*
 * Sorts a flat list of findings into category groups with totals, and counts which of the grouped
 * items are selected. The first `of` collects and sorts, and derives the group indexes and totals
 * last because they depend on the final order. The second `of` takes such groups with a set of ids
 * and returns one count per group in the same order.
 */
#include "modules/smartscan/SmartScanGrouping.h"

#include <algorithm>

SmartScanGrouping SmartScanGrouping::of(const QList<ScanItem> &items)
{
    SmartScanGrouping out;
    // Position in `groups` per category, in the order first met. Sorting the groups further down
    // makes these positions stale.
    QHash<ScanCategory::Value, int> slot;
    QList<CategoryGroup> groups;
    for (const ScanItem &item : items) {
        auto it = slot.constFind(item.category.value());
        if (it == slot.constEnd()) {
            it = slot.insert(item.category.value(), int(groups.size()));
            groups.append(CategoryGroup{item.category, {}});
        }
        groups[*it].items.append(item);
        out.totalSize += item.sizeBytes;
        if (item.isSafeToDelete)
            out.safeSize += item.sizeBytes;
    }
    for (CategoryGroup &group : groups)
        std::stable_sort(group.items.begin(), group.items.end(),
                         [](const ScanItem &a, const ScanItem &b) { return a.sizeBytes > b.sizeBytes; });
    // Ordinal comparison of the names: capitals before small letters.
    QHash<ScanCategory::Value, QString> names;
    for (const CategoryGroup &group : std::as_const(groups))
        names.insert(group.category.value(), group.category.name());
    std::stable_sort(groups.begin(), groups.end(), [&names](const CategoryGroup &a, const CategoryGroup &b) {
        return names.value(a.category.value()) < names.value(b.category.value());
    });
    out.groups = std::move(groups);

    // Filled after the sort, so `g` is a group's final position. An id that occurs twice keeps the
    // later group.
    out.groupOfItem.reserve(items.size());
    for (int g = 0; g < out.groups.size(); ++g) {
        qint64 total = 0;
        for (const ScanItem &item : std::as_const(out.groups[g].items)) {
            out.groupOfItem.insert(item.id, g);
            total += item.sizeBytes;
        }
        out.groupTotals.append(total);
    }
    return out;
}

SmartScanSelectionCount SmartScanSelectionCount::of(const QList<CategoryGroup> &groups, const QSet<QString> &selected)
{
    SmartScanSelectionCount out;
    // One zero per group even with nothing selected, so the counts can be indexed by group.
    out.groupSelected = QList<int>(groups.size(), 0);
    if (!selected.isEmpty()) {
        for (int g = 0; g < groups.size(); ++g) {
            int count = 0;
            const bool inTrash = groups[g].category == ScanCategory::trash;
            for (const ScanItem &item : std::as_const(groups[g].items)) {
                if (selected.contains(item.id)) {
                    ++count;
                    out.selectedSize += item.sizeBytes;
                    // Trash items count in both sums: 70 bytes elsewhere and 30 in the Trash give
                    // selectedSize 100 and selectedTrashSize 30.
                    if (inTrash) {
                        ++out.selectedTrashCount;
                        out.selectedTrashSize += item.sizeBytes;
                    }
                }
            }
            out.groupSelected[g] = count;
        }
    }
    return out;
}
