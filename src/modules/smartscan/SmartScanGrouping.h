#pragma once

#include "engine/ScanModels.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The Smart Scan findings by category: the items of each category largest first, the
// categories by name, each category's total, and the sizes of all and of the safe ones.
// Made once per change of the items and kept by the view model.
struct SmartScanGrouping
{
    QList<CategoryGroup> groups;
    QHash<QString, int> groupOfItem; // item id -> group index
    QList<qint64> groupTotals;
    qint64 totalSize = 0;
    qint64 safeSize = 0;

    static SmartScanGrouping of(const QList<ScanItem> &items);
};

// What of the groups is selected: per group the selected items, their sizes, and the
// selected items of the Trash category (moving to the Trash deletes them for good).
struct SmartScanSelectionCount
{
    QList<int> groupSelected;
    qint64 selectedSize = 0;
    qint64 selectedTrashSize = 0;
    int selectedTrashCount = 0;

    static SmartScanSelectionCount of(const QList<CategoryGroup> &groups, const QSet<QString> &selected);
};
